#!/usr/bin/env bash
# Installs the packed package into a fresh project, offline: with an empty cache of its own and
# a registry that answers nothing, whatever the package needed from elsewhere would fail here.
# Usage: install.sh TARBALL PROJECT TESTS   (TESTS: the folder of the tests to copy in)
set -euo pipefail
tarball=$1 project=$2 tests=$3
rm -rf "$project"
mkdir -p "$project"
cp "$tarball" "$project/"
cp "$tests"/*.mjs "$tests"/*.cjs "$project/"
cd "$project"
printf '{ "name": "mimeon-user", "private": true, "type": "module" }\n' > package.json
npm install --offline --no-audit --no-fund --loglevel=error --cache "$project/.npm-cache" \
  --registry http://127.0.0.1:9/ "./$(basename "$tarball")"
for file in mimeon.wasm mimeon-us.wasm mimeon-us.data; do test -f "node_modules/mimeon/$file"; done
# Nothing was built on install and nothing else came with it.
[ "$(ls node_modules)" = mimeon ]
