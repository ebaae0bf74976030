// Mimeon: fake people from a seed, the same bytes on every machine and within major version 1.

/** A whole number: a number up to 2^53 - 1, a bigint, or a text as the command line takes it ("1e6", "0x10"). */
export type WholeNumber = number | bigint | string;

/** The values of every field, as people() and records() give them. */
export interface FieldValues {
  first_name: string;
  last_name: string;
  /** "2150 Ninth Ave." */
  street_address: string;
  city: string;
  /** The two-letter code, "CA". */
  state: string;
  zip: string;
  /** "(216) 602-7231" */
  phone: string;
  /** "1970-04-26" */
  birth_date: string;
  /** The record number: a number, and a bigint for every record of a run that goes past 2^53 - 1. */
  id: number | bigint;
  /** A version 4 UUID. */
  uuid: string;
  /** "bill.harris4821@example.net" */
  email: string;
  /** "bharris4821" */
  username: string;
  /** Whole years at `asOf`. */
  age: number;
  /** "F" or "M"; this and the fields below only with `data: 'us'`. */
  sex: 'F' | 'M';
  /** "King", without "County". */
  county: string;
  /** Of the ZIP code, in degrees north (four decimals). */
  latitude: number;
  /** In degrees east (negative: west). */
  longitude: number;
  /** The IANA name, "America/Chicago". */
  time_zone: string;
  /** "Bill Harris" */
  full_name: string;
}
export type FieldName = keyof FieldValues;
/** The fields written when `fields` is not given, in this order. */
export type DefaultFieldName =
  'first_name' | 'last_name' | 'street_address' | 'city' | 'state' | 'zip' | 'phone' | 'birth_date';
/** One person with the fields F. */
export type Person<F extends FieldName = DefaultFieldName> = { [K in F]: FieldValues[K] };

export interface PeopleOptions {
  /** How many records (default 1). */
  count?: WholeNumber;
  /** 0 to 2^64 - 1; default: a random seed. */
  seed?: WholeNumber;
  /** The first record number of the seed's sequence (default 0). */
  start?: WholeNumber;
  /** No two records alike in every field given. Not needed for `id` (from 1), `uuid`, `email`
   * and `username` of the national data set, each distinct in every run by construction. */
  unique?: boolean;
  /** The data set drawn from: "us" (the default since 2.0), the national one, whose table the
   * first call that draws from it loads from beside the module; or "card", the card's tables
   * (1.0's default, its bytes exactly; `format: 'card'` alone draws from them too). A folder is
   * the command line's (a RangeError here). */
  data?: 'card' | 'us';
  /** Draw only places in these states (two-letter codes). */
  state?: string | readonly string[];
  minAge?: WholeNumber;
  maxAge?: WholeNumber;
  /** The date ages count from: "YYYY-MM-DD", "today" (UTC), or a Date (its UTC date). */
  asOf?: string | Date;
  /** Needs a data set that records sex: "us"; the card's does not. */
  sex?: 'F' | 'M';
}
export interface PeopleOptionsWithFields<F extends FieldName> extends PeopleOptions {
  /** The fields, in this order: an array, or names separated by commas. */
  fields?: readonly F[];
}

export interface TextOptions extends PeopleOptions {
  /** The output's format (default "csv"); see formats(). */
  format?: 'csv' | 'tsv' | 'ndjson' | 'json' | 'card' | 'sql' | (string & {});
  fields?: readonly FieldName[] | string;
  /** Leave out the header row of csv and tsv. */
  noHeader?: boolean;
  /** End csv and tsv lines with CR LF. */
  crlf?: boolean;
  /** Colour the card: true ("always"), false ("never"), or the command line's words. */
  color?: boolean | string;
  /** The table of --format sql (default "people"). */
  table?: string;
}

/** People as plain objects, numbers for the fields that JSON writes as numbers (id, age,
 * latitude, longitude). A count that the array or the heap left cannot hold is refused up front
 * (a RangeError): records() takes any. */
export function people<F extends FieldName = DefaultFieldName>(options?: PeopleOptionsWithFields<F>): Promise<Person<F>[]>;
export function people(options: PeopleOptions & { fields: string }): Promise<Partial<FieldValues>[]>;

/** The same people one at a time, pulled block by block: memory stays the same however many. */
export function records<F extends FieldName = DefaultFieldName>(options?: PeopleOptionsWithFields<F>): AsyncGenerator<Person<F>, void, undefined>;
export function records(options: PeopleOptions & { fields: string }): AsyncGenerator<Partial<FieldValues>, void, undefined>;

/** The same text as `mimeon --format F` with the same options. */
export function text(options?: TextOptions): Promise<string>;
/** The same bytes as `mimeon --format F` with the same options. */
export function bytes(options?: TextOptions): Promise<Uint8Array>;

/** What text() would make of the options, without making it; throws as text() does. */
export function check(options?: TextOptions): Promise<{ count: bigint; seed: bigint; start: bigint }>;

export interface FormatInfo {
  name: string;
  summary: string;
  /** Of a file of the format, without the dot. */
  extension: string;
  mediaType: string;
  takesFields: boolean;
  takesTable: boolean;
  hasHeader: boolean;
  takesCrlf: boolean;
  takesColor: boolean;
}
/** The formats text() makes. */
export function formats(): Promise<FormatInfo[]>;

export interface FieldInfo {
  name: FieldName;
  /** The column's name in a header row and in SQL. */
  header: string;
  sqlType: string;
  jsonType: 'string' | 'number';
  /** Its place among the default fields, from 0; null for a field that is not one. */
  defaultPlace: number | null;
  /** Only the national data set (`data: 'us'`) records it. */
  nationalOnly: boolean;
}
/** Every field, in the command line's order. */
export function fields(): Promise<FieldInfo[]>;
