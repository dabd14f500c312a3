// Plays another run of the same workspace against the backend stand-in with
// @supabase/postgrest-js: writes a run and leases two rooms for it, as a desktop
// elsewhere would before the program's lease holder claims its rooms.
// Usage: node extraction_lease_check.mjs <base address> <access token> <workspace> <run uid> <room>...
// Prints the rooms granted (JSON).
import { PostgrestClient } from '@supabase/postgrest-js';
import assert from 'node:assert/strict';

const [url, token, org, run, ...rooms] = process.argv.slice(2);
const db = new PostgrestClient(`${url}/rest/v1`, { headers: { apikey: 'any', Authorization: `Bearer ${token}` } });

function must({ data, error }, what) {
  if (error) throw new Error(`${what}: ${error.code} ${error.message}`);
  return data;
}

must(await db.from('extraction_runs').insert({
  uid: run, organisation: org, trigger_source: 'manual', status: 'running', scope: { kind: 'fill' },
  collections: [], summary: {}, started_at: new Date().toISOString(),
}).select('uid'), 'insert the run');
const granted = must(await db.rpc('v1_extraction_claim_room_leases', {
  p_run: run, p_rooms: rooms, p_device: 'postgrest-js', p_seconds: 240,
}), 'claim room leases');
assert.deepEqual([...granted].sort(), [...rooms].sort(), 'the script holds every room it asked for');
const held = must(await db.from('extraction_room_leases').select('room_id, run').eq('run', run), 'read the leases');
assert.equal(held.length, rooms.length);
console.log(JSON.stringify(granted));
