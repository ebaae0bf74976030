// Makes the generator's files for the page, away from the page's own thread, with the npm
// package's module. The page sends the options as typed, by their command-line names; the
// package judges them as the command line does, and this worker answers with the file's bytes or
// with the one-line reason.
import { bytes, check, fields, formats } from './mimeon/index.js';

// The page makes its file in memory: at most this many records.
const mostRecords = 100000n;

const ready = Promise.all([formats(), fields()]).then(([formatList, fieldList]) => ({
  formats: formatList,
  fields: fieldList.map(({ name, defaultPlace, nationalOnly }) => ({ name, defaultPlace: defaultPlace ?? -1, nationalOnly })),
}));

// The form's texts as the package's options: the flag --unique comes as an empty text.
function optionsOf(typed) {
  const options = {};
  for (const [name, value] of Object.entries(typed)) options[name] = name === 'unique' ? true : String(value);
  return options;
}

async function make(typed) {
  const options = optionsOf(typed);
  const most = `the page makes files of 1 to ${mostRecords} records`;
  const { count, seed, start } = await check(options).catch((error) => {
    // The generator's own words for a count it cannot read name its whole range; the page's is this.
    const refused = /^--count: ('.*') is not a whole number/.exec(error?.message ?? '');
    throw refused ? new RangeError(`--count: ${refused[1]} is not a whole number: ${most} (1e4 is allowed)`) : error;
  });
  if (count < 1n || count > mostRecords) throw new RangeError(most);
  return { bytes: await bytes(options), count: String(count), seed: String(seed), start: String(start) };
}

onmessage = async ({ data }) => {
  try {
    if (data.kind === 'formats') {
      postMessage({ kind: 'formats', ...(await ready) });
      return;
    }
    const made = await make(data.options);
    postMessage({ kind: 'made', ...made }, [made.bytes.buffer]);
  } catch (error) {
    postMessage({ kind: 'failed', why: String(error && error.message ? error.message : error) });
  }
};
