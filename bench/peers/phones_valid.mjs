// How many of the phone numbers on standard input, one a line, libphonenumber-js (with its full
// metadata, current as its release) takes as valid numbers of the United States. For
// bench/realism.py, as a check beside Debian's python3-phonenumbers, whose metadata is older.
// Usage: node phones_valid.mjs < phones.txt   (prints the count of lines and of valid numbers)
import { createInterface } from "node:readline";
import { parsePhoneNumberWithError } from "libphonenumber-js/max";

let lines = 0;
let valid = 0;
for await (const line of createInterface({ input: process.stdin, crlfDelay: Infinity })) {
  if (line === "") continue;
  lines++;
  try {
    const number = parsePhoneNumberWithError(line, "US");
    if (number.isValid() && number.country === "US") valid++;
  } catch {
    // not a number at all
  }
}
console.log(`${lines} ${valid}`);
