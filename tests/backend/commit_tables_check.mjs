// Reads the backend stand-in's tables after a chunk commit with @supabase/postgrest-js and
// checks that they hold what the commit's answer named: the created records, the record
// that already existed, the amended record's new value, the change waiting for review with
// its proposed value, no row for the record that was gone, and the answer's counts.
// Usage: node commit_tables_check.mjs <base address> <access token> <expected.json>
import { PostgrestClient } from '@supabase/postgrest-js';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const [url, token, expectedFile] = process.argv.slice(2);
const expected = JSON.parse(readFileSync(expectedFile, 'utf8'));
const db = new PostgrestClient(`${url}/rest/v1`, { headers: { apikey: 'any', Authorization: `Bearer ${token}` } });

function must({ data, error }, what) {
  if (error) throw new Error(`${what}: ${error.code} ${error.message}`);
  return data;
}

const nameOf = (record) => record.collection_record_field_values.find((v) => v.field === 'f-name')?.value.string;

const created = must(await db.from('collection_records').select('uid, reviewed, run').in('uid', expected.created),
  'created records');
assert.equal(created.length, expected.created.length);
for (const record of created) {
  assert.equal(record.reviewed, false, 'a created draft waits for review');
  assert.equal(record.run, 'run-1');
}
assert.equal(must(await db.from('collection_records').select('uid').in('uid', expected.exists), 'existing').length,
  expected.exists.length);
assert.equal(must(await db.from('collection_records').select('uid').in('uid', expected.gone), 'gone').length, 0);

for (const amended of expected.amended) {
  const rows = must(await db.from('collection_records').select('uid, collection_record_field_values(*)')
    .eq('uid', amended.uid), 'amended');
  assert.equal(nameOf(rows[0]), amended.name);
}

const changes = must(await db.from('ai_record_changes').select('*').eq('organisation', expected.organisation),
  'changes');
assert.equal(changes.length, expected.changes.length);
for (const want of expected.changes) {
  const change = changes.find((c) => c.uid === want.uid);
  assert.ok(change, `change ${want.uid}`);
  assert.equal(change.record_uid, want.record_uid);
  assert.equal(change.status, 'pending');
  assert.equal(change.run, 'run-1');
  assert.equal(nameOf(change.record), want.name);
  const target = must(await db.from('collection_records').select('uid, collection_record_field_values(*)')
    .eq('uid', want.record_uid), 'change target');
  assert.notEqual(nameOf(target[0]), want.name, 'a pending change leaves the record as it was');
}

const counts = expected.counts;
assert.equal(created.length, counts.created + counts.auto_accepted);
assert.equal(expected.amended.length, counts.amended);
assert.equal(changes.length, counts.changes);
assert.equal(expected.exists.length + expected.gone.length, counts.skipped);
console.log('commit tables check passed');
