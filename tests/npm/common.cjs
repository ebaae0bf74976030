// The package from a CommonJS program, through import().
'use strict';

import('mimeon').then(async ({ text }) => {
  process.stdout.write(await text({ count: 3, seed: 9, format: 'tsv' }));
});
