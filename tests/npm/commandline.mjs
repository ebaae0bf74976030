// The mimeon program beside the package: its bytes for the same options, and its one-line
// messages without the program's name and the pointer to --help.
import { spawnSync } from 'node:child_process';

const program = () => {
  if (!process.env.MIMEON_BINARY) throw new Error('MIMEON_BINARY is not set: run these tests through ctest (scripts/test)');
  return process.env.MIMEON_BINARY;
};

// The command line's arguments for the package's options.
export function argumentsOf(options) {
  const names = { minAge: 'min-age', maxAge: 'max-age', asOf: 'as-of', noHeader: 'no-header' };
  const args = ['--quiet', '--threads', '2'];
  for (const [name, value] of Object.entries(options)) {
    const option = `--${names[name] ?? name}`;
    if (value === true) args.push(option);
    else if (name === 'color') args.push(`${option}=${value === false ? 'never' : value}`);
    else if (value !== false) args.push(`${option}=${Array.isArray(value) ? value.join(',') : String(value)}`);
  }
  return args;
}

// The program's output for the options, or, when it refuses them (status 2), its message.
export function commandLineRun(options) {
  const run = spawnSync(program(), argumentsOf(options), { maxBuffer: 1 << 30 });
  if (run.status === 2) return { refused: messageOf(run.stderr.toString('utf8')) };
  if (run.status !== 0) throw new Error(`mimeon ${argumentsOf(options).join(' ')}: status ${run.status}: ${run.stderr}`);
  return { bytes: run.stdout };
}
export function commandLine(options) {
  const run = commandLineRun(options);
  if (run.refused) throw new Error(`mimeon ${argumentsOf(options).join(' ')}: ${run.refused}`);
  return run.bytes;
}
const messageOf = (stderr) => stderr.trim().replace(/^mimeon: /, '').replace(/\. Try 'mimeon --help'\.$/, '');

// The message the program gives for the options, or null if it takes them.
export function refusal(options) {
  const run = spawnSync(program(), argumentsOf({ count: 0, ...options }), { encoding: 'utf8' });
  return run.status === 0 ? null : messageOf(run.stderr);
}
