// Writes one row to the backend stand-in with @supabase/postgrest-js, as another desktop of
// the same user would, and prints the stored row as JSON; or calls a remote procedure and
// prints its answer.
// Usage: node rows_write.mjs <base address> <access token> <write.json>
// where write.json is {"table", "row", "on_conflict"} or {"rpc", "args"}.
import { readFileSync } from 'node:fs';
import { clientOf } from './rows_query.mjs';

const [url, token, writeFile] = process.argv.slice(2);
const write = JSON.parse(readFileSync(writeFile, 'utf8'));
const db = clientOf(url, token);
const { data, error } = write.rpc
  ? await db.rpc(write.rpc, write.args ?? {})
  : await db.from(write.table).upsert(write.row, { onConflict: write.on_conflict }).select();
if (error) throw new Error(`${write.rpc ?? write.table}: ${error.code} ${error.message}`);
process.stdout.write(JSON.stringify(data));
