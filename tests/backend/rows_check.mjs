// Reads rows of the backend stand-in with @supabase/postgrest-js and checks them against
// what a test expects. Each check names a table, the columns to match (`eq`) and the rows
// that must come back: exactly that many, each holding the listed values, in any order.
// Usage: node rows_check.mjs <base address> <access token> <checks.json>
import { PostgrestClient } from '@supabase/postgrest-js';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const [url, token, checksFile] = process.argv.slice(2);
const checks = JSON.parse(readFileSync(checksFile, 'utf8'));
const db = new PostgrestClient(`${url}/rest/v1`, { headers: { apikey: 'any', Authorization: `Bearer ${token}` } });

const holds = (row, wanted) => Object.entries(wanted).every(([key, value]) => {
  try {
    assert.deepEqual(row[key], value);
    return true;
  } catch {
    return false;
  }
});

for (const check of checks) {
  let query = db.from(check.table).select('*');
  for (const [column, value] of Object.entries(check.eq ?? {}))
    query = query.eq(column, value);
  const { data, error } = await query;
  if (error) throw new Error(`${check.table}: ${error.code} ${error.message}`);
  assert.equal(data.length, check.rows.length, `${check.table}: ${JSON.stringify(data)}`);
  // Each wanted row takes a row of its own.
  const left = [...data];
  for (const wanted of check.rows) {
    const at = left.findIndex((row) => holds(row, wanted));
    assert.ok(at >= 0, `${check.table}: no row holds ${JSON.stringify(wanted)} in ${JSON.stringify(left)}`);
    left.splice(at, 1);
  }
}
console.log('rows check passed');
