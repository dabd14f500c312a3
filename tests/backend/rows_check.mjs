// Reads rows of the backend stand-in with @supabase/postgrest-js and checks them against
// what a test expects. Each check names a table, the columns to match (`eq`) and the rows
// that must come back: exactly that many, each holding the listed values, in any order.
// Usage: node rows_check.mjs <base address> <access token> <checks.json>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { clientOf, rowsOf } from './rows_query.mjs';

const [url, token, checksFile] = process.argv.slice(2);
const checks = JSON.parse(readFileSync(checksFile, 'utf8'));
const db = clientOf(url, token);

const holds = (row, wanted) => Object.entries(wanted).every(([key, value]) => {
  try {
    assert.deepEqual(row[key], value);
    return true;
  } catch {
    return false;
  }
});

for (const check of checks) {
  const data = await rowsOf(db, check.table, check.eq);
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
