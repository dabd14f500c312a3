// Plays a second desktop of the same member against the backend stand-in with
// @supabase/postgrest-js, around the program's extraction sync.
//   write: writes two runs, changes, coverage segments and room states of the workspace,
//          deletes one of each, and prints the uids left per table (JSON) for the program's
//          next sync to hold.
//   read:  reads back what the program pushed: the change it accepted is "saved", the
//          run it finished is "done" with its counters, both with a server id.
// Usage: node extraction_sync_check.mjs write <base address> <access token> <workspace>
//        node extraction_sync_check.mjs read <base address> <access token> <change uid> <run uid>
import { PostgrestClient } from '@supabase/postgrest-js';
import assert from 'node:assert/strict';

const [mode, url, token, ...rest] = process.argv.slice(2);
const db = new PostgrestClient(`${url}/rest/v1`, { headers: { apikey: 'any', Authorization: `Bearer ${token}` } });

function must({ data, error }, what) {
  if (error) throw new Error(`${what}: ${error.code} ${error.message}`);
  return data;
}

async function write(org) {
  const stamp = Date.now().toString(36);
  const uid = (kind, n) => `${kind}-${stamp}-${n}`;
  const rows = {
    extraction_runs: [1, 2].map((n) => ({
      uid: uid('run', n), organisation: org, trigger_source: 'scheduled', status: 'running', scope: { kind: 'background' },
      collections: [], summary: {}, started_at: new Date().toISOString(), last_continued_at: new Date().toISOString(),
    })),
    ai_record_changes: [1, 2].map((n) => ({
      uid: uid('change', n), organisation: org, collection: 'c1', record_uid: `record-${n}`, status: 'pending',
      record: { collection_record_field_values: [], chats: [] }, base_values: {},
    })),
    extraction_coverage: [1, 2].map((n) => ({
      uid: uid('coverage', n), organisation: org, room_id: `!room-${n}`, collection: 'c1', from_ts: 1700000000000 + n,
      from_event_id: '$a', to_ts: 1700000060000 + n, to_event_id: '$b', status: 'done', processed_at: new Date().toISOString(),
    })),
    extraction_room_states: [1, 2].map((n) => ({
      uid: uid('state', n), organisation: org, room_id: `!room-${n}`, collection: 'c1', digest: `Room ${n}`, open_items: [],
    })),
  };
  const left = {};
  for (const [table, list] of Object.entries(rows)) {
    for (const row of list) must(await db.from(table).insert(row).select('uid'), `insert into ${table}`);
    must(await db.from(table).delete().eq('uid', list[1].uid).select('uid'), `delete from ${table}`);
    left[table] = [list[0].uid];
  }
  console.log(JSON.stringify(left));
}

async function read(changeUid, runUid) {
  const change = must(await db.from('ai_record_changes').select('id, status').eq('uid', changeUid).single(), 'change');
  assert.equal(change.status, 'saved', 'the change accepted on the desktop');
  assert.ok(change.id, 'the change has a server id');
  const run = must(await db.from('extraction_runs').select('id, status, chunks_done, finished_at').eq('uid', runUid).single(),
    'run');
  assert.equal(run.status, 'done', 'the run finished on the desktop');
  assert.equal(run.chunks_done, 4);
  assert.ok(run.finished_at, 'the run has its end time');
  console.error('extraction sync check passed');
}

if (mode === 'write') await write(rest[0]);
else if (mode === 'read') await read(rest[0], rest[1]);
else throw new Error(`unknown mode ${mode}`);
