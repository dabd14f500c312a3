// Writes one row to the backend stand-in with @supabase/postgrest-js, as another desktop of
// the same user would, and prints the stored row as JSON.
// Usage: node rows_write.mjs <base address> <access token> <write.json>
// where write.json is {"table", "row", "on_conflict"}.
import { readFileSync } from 'node:fs';
import { clientOf } from './rows_query.mjs';

const [url, token, writeFile] = process.argv.slice(2);
const write = JSON.parse(readFileSync(writeFile, 'utf8'));
const { data, error } = await clientOf(url, token)
  .from(write.table)
  .upsert(write.row, { onConflict: write.on_conflict })
  .select();
if (error) throw new Error(`${write.table}: ${error.code} ${error.message}`);
process.stdout.write(JSON.stringify(data));
