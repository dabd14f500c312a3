// Checks the backend stand-in's extraction procedures with @supabase/postgrest-js, as two
// desktops of one member: A claims the agent lease, B finds it leased and asks for a
// hand-off, A's renewal reports it; A's chunk commit reads back as records, coverage and
// room states; a second member may not change the first one's agent row.
// Usage: node postgrest_js_check.mjs <anon key> <base address>
import { PostgrestClient } from '@supabase/postgrest-js';
import assert from 'node:assert/strict';

const [anonKey, url] = process.argv.slice(2);

function must({ data, error }, what) {
  if (error) throw new Error(`${what}: ${error.code} ${error.message}`);
  return data;
}

async function post(path, body) {
  const res = await fetch(`${url}${path}`, {
    method: 'POST', headers: { apikey: anonKey, 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  return res.json();
}

async function signIn(email) {
  await post('/auth/v1/otp', { email });
  const otp = await (await fetch(`${url}/__test/otp?email=${encodeURIComponent(email)}`)).json();
  const session = await post('/auth/v1/verify', { email, token: otp.code, type: 'email' });
  assert.ok(session.access_token, 'a session');
  const db = new PostgrestClient(`${url}/rest/v1`, {
    headers: { apikey: anonKey, Authorization: `Bearer ${session.access_token}` },
  });
  return { db, userId: session.user.id };
}

const member = await signIn('member@example.com');
const colleague = await signIn('colleague@example.com');
const org = must(await member.db.from('organisations').insert({ name: 'Acme', country: 'DE' }).select().single(),
  'workspace').uid;

const leads = 'c0000000-0000-4000-8000-000000000001';
must(await member.db.rpc('collections_create_bulk', {
  p_collections: [{ uid: leads, organisation: org, prefix: 'LD', name: 'Leads', description: '', config: {} }],
}), 'collections');
const agent = must(await member.db.from('extraction_agents')
  .upsert({ uid: 'agent-1', organisation: org, user_uid: member.userId, enabled: true, cadence_minutes: 60 },
    { onConflict: 'organisation,user_uid' })
  .select().single(), 'agent');
assert.equal(agent.created_by, member.userId);

const claim = async (token, device, manual) => must(await member.db.rpc('v1_extraction_claim_agent', {
  p_org: org, p_token: token, p_device: device, p_seconds: 240, p_manual: manual, p_platform: 'desktop',
}), 'claim');
assert.equal((await claim('token-a', 'desk A', false)).reason, 'claimed');
const leased = await claim('token-b', 'desk B', false);
assert.equal(leased.reason, 'leased');
assert.equal(leased.lease_device, 'desk A');
assert.equal((await claim('token-b', 'desk B', true)).reason, 'handoff_requested');
const renewal = must(await member.db.rpc('v2_extraction_renew_agent', { p_org: org, p_token: 'token-a', p_seconds: 240 }),
  'renew');
assert.deepEqual(renewal, { ok: true, handoff_requested: true });

must(await member.db.from('extraction_runs').insert({ uid: 'run-1', organisation: org, status: 'running' }), 'run');
// postgrest-js quotes a value holding "," or ")" but does not escape a double quote inside it.
const room = '!room,with)parens:x';
assert.deepEqual(must(await member.db.rpc('v1_extraction_claim_room_leases', {
  p_run: 'run-1', p_rooms: [room], p_device: 'desk A', p_seconds: 60,
}), 'room lease'), [room]);
const commit = must(await member.db.rpc('v2_extraction_commit_chunk', {
  p_run: 'run-1', p_token: 'token-a',
  p_records: [{ uid: 'r-1', collection: leads, reference: null, chats: [],
    values: [{ field: 'f-name', value: { field: 'f-name', string: 'Ada' } }] }],
  p_updates: [], p_contacts: [],
  p_coverage: [{ uid: 'cov-1', room_id: room, collection: leads, from_ts: 1, from_event_id: '$a', to_ts: 2,
    to_event_id: '$b', summary: 's', tape_ref: null, status: 'done', created_by: member.userId }],
  p_room_states: [{ room_id: room, collection: leads, digest: 'd', open_items: [], covered_from_ts: 1,
    covered_from_event_id: '$a', covered_to_ts: 2, covered_to_event_id: '$b', created_by: member.userId }],
}), 'commit');
assert.equal(commit.records[0].outcome, 'created');
assert.equal(commit.counts.created, 1);

const records = must(await member.db.from('collection_records').select('*, collection_record_field_values(*)')
  .eq('uid', 'r-1'), 'records');
assert.equal(records[0].collection_record_field_values[0].value.string, 'Ada');
const coverage = must(await member.db.from('extraction_coverage').select('*').eq('organisation', org)
  .in('room_id', [room, 'other']), 'coverage');
assert.equal(coverage.length, 1);
assert.equal(coverage[0].run, 'run-1');
const states = must(await member.db.from('extraction_room_states').select('*').eq('organisation', org)
  .in('room_id', [room]), 'room states');
assert.equal(states[0].digest, 'd');

// A colleague in the same workspace may not change the member's agent row.
must(await member.db.from('user_invites').insert({ organisation_uid: org, email: 'colleague@example.com', role: 'member' }),
  'invite');
const invite = must(await colleague.db.from('user_invites').select('id').single(), 'invite read');
must(await colleague.db.rpc('accept_user_invite', { p_invite_id: invite.id }), 'accept invite');
const refused = await colleague.db.from('extraction_agents')
  .upsert({ uid: 'agent-1', organisation: org, user_uid: member.userId, enabled: false },
    { onConflict: 'organisation,user_uid' });
assert.equal(refused.error?.code, '42501');
assert.equal(must(await colleague.db.from('extraction_agents').select('*'), 'colleague agents').length, 0);

console.log('postgrest-js check passed');
