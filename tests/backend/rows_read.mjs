// Reads rows of the backend stand-in with @supabase/postgrest-js and prints them as one
// JSON array holding, for each read `{"table", "eq": {column: value}, "select"}`, its rows
// ("select" as postgrest-js takes it, every column when left out).
// Usage: node rows_read.mjs <base address> <access token> <reads.json>
import { readFileSync } from 'node:fs';
import { clientOf, rowsOf } from './rows_query.mjs';

const [url, token, readsFile] = process.argv.slice(2);
const db = clientOf(url, token);
const out = [];
for (const read of JSON.parse(readFileSync(readsFile, 'utf8')))
  out.push(await rowsOf(db, read.table, read.eq, read.select));
process.stdout.write(JSON.stringify(out));
