// Checks the backend stand-in with @supabase/supabase-js: sign-in with a one-time code,
// collections created in bulk, a record and a draft pushed, paged and read back by uid
// with their values, the draft accepted, a record's two files uploaded and pushed with it,
// then one file removed and a field cleared, each read back as written, a collection
// deleted and its event read with a keyset filter; another workspace sees none of it; the
// place procedures; workspace contacts pushed, paged, embedded and deleted.
// Usage: node supabase_js_check.mjs <anon key> <base address>
import { createClient } from '@supabase/supabase-js';
import assert from 'node:assert/strict';

const [anonKey, url] = process.argv.slice(2);

// Node 20 has no WebSocket; the stand-in serves no realtime channels and the check opens none.
class NoRealtime {
  constructor() { throw new Error('the backend stand-in serves no realtime channels'); }
}

function client() {
  return createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: globalThis.WebSocket ?? NoRealtime },
  });
}

function must({ data, error }, what) {
  if (error) throw new Error(`${what}: ${error.code} ${error.message}`);
  return data;
}

async function signIn(email) {
  const c = client();
  must(await c.auth.signInWithOtp({ email }), 'sign-in');
  const otp = await (await fetch(`${url}/__test/otp?email=${encodeURIComponent(email)}`)).json();
  const session = must(await c.auth.verifyOtp({ email, token: otp.code, type: 'email' }), 'verify');
  assert.ok(session.session?.access_token, 'a session');
  return { c, userId: session.user.id };
}

async function workspace(c, name) {
  return must(await c.from('organisations').insert({ name, country: 'DE' }).select().single(), 'workspace').uid;
}

function collection(uid, organisation, name) {
  return {
    uid, organisation, prefix: 'LD', name, icon: null, description: 'People to call',
    config: { share_format: '', fields: [{ uid: 'f-name', index: 0, name: 'Name', type: 'text' }] },
  };
}

function record(uid, organisation, coll, reviewed) {
  return {
    uid, organisation, collection: coll, deleted_on: null, reference: `R-${uid.slice(-1)}`, chats: [],
    reviewed, run: null, conversation: null,
  };
}

const owner = await signIn('owner@example.com');
const stranger = await signIn('stranger@example.com');
const org = await workspace(owner.c, 'Acme');
const otherOrg = await workspace(stranger.c, 'Elsewhere');

const leads = 'c0000000-0000-4000-8000-000000000001';
const deals = 'c0000000-0000-4000-8000-000000000002';
const created = must(await owner.c.rpc('collections_create_bulk', {
  p_collections: [collection(leads, org, 'Leads'), collection(deals, org, 'Deals')],
}), 'bulk create');
assert.equal(created.length, 2);
assert.deepEqual(created[0].config, collection(leads, org, 'Leads').config);
const again = must(await owner.c.rpc('collections_create_bulk', { p_collections: [collection(leads, org, 'Leads')] }),
  'repeated bulk create');
assert.equal(again[0].id, created[0].id, 'a repeated create answers the stored row');

const kept = 'a0000000-0000-4000-8000-000000000001';
const draft = 'a0000000-0000-4000-8000-000000000002';
const value = (text) => ({ field: 'f-name', value: { field: 'f-name', string: text } });
for (const [uid, reviewed] of [[kept, true], [draft, false]]) {
  const pushed = must(await owner.c.rpc('v1_records_push', {
    p_record: record(uid, org, leads, reviewed), p_values: [value(uid)], p_expect_exists: false,
  }), 'push');
  assert.equal(pushed.outcome, 'inserted');
  assert.equal(pushed.record.created_by, owner.userId);
}

const page = must(await owner.c.rpc('v1_records_page', { p_org: org, p_after_ts: null, p_after_uid: null, p_limit: 500 }),
  'page');
assert.deepEqual(page.map((r) => r.uid).sort(), [kept, draft]);
const rest = must(await owner.c.rpc('v1_records_page', {
  p_org: org, p_after_ts: page[0].modified_at, p_after_uid: page[0].uid, p_limit: 500,
}), 'next page');
assert.deepEqual(rest.map((r) => r.uid), [page[1].uid]);

const byUid = must(await owner.c.from('collection_records').select('*, collection_record_field_values(*)')
  .in('uid', [kept, draft]), 'read by uid');
assert.equal(byUid.length, 2);
for (const row of byUid) assert.equal(row.collection_record_field_values[0].value.string, row.uid);

const accepted = must(await owner.c.rpc('v1_records_accept', { p_uids: [draft, 'unknown'] }), 'accept');
assert.deepEqual(accepted.map((a) => a.outcome), ['accepted', 'absent']);
assert.equal(accepted[0].record.reviewed, true);

// A record with two files and a second field: the objects go to storage first, then the
// push names them; a later push sends only what changed, a null clearing the field.
const withFiles = 'a0000000-0000-4000-8000-000000000003';
const folder = `${org}/${leads}/${withFiles}`;
const fileEntry = (name) => ({ name, path: `${folder}/${name}`, bucket: 'organisations', fileType: 'document',
  mimeType: 'text/plain' });
for (const [name, text] of [['quote.txt', 'the quote'], ['terms.txt', 'the terms']]) {
  must(await owner.c.storage.from('organisations').upload(`${folder}/${name}`, Buffer.from(text),
    { contentType: 'text/plain' }), `upload ${name}`);
}
const filesValue = (names) => ({ field: 'f-files', value: { field: 'f-files', json: { files: names.map(fileEntry) } } });
const first = must(await owner.c.rpc('v1_records_push', {
  p_record: record(withFiles, org, leads, true),
  p_values: [value('Acme'), filesValue(['quote.txt', 'terms.txt'])],
  p_expect_exists: false,
}), 'push with files');
assert.equal(first.outcome, 'inserted');
const valuesOf = async () => {
  const [row] = must(await owner.c.from('collection_records').select('*, collection_record_field_values(*)')
    .eq('uid', withFiles), 'read the record with files');
  return { row, byField: Object.fromEntries(row.collection_record_field_values.map((v) => [v.field, v.value])) };
};
let written = await valuesOf();
assert.equal(written.row.seq_no, first.record.seq_no);
assert.equal(written.byField['f-name'].string, 'Acme');
assert.deepEqual(written.byField['f-files'].json.files.map((f) => f.path), [`${folder}/quote.txt`, `${folder}/terms.txt`]);

const second = must(await owner.c.rpc('v1_records_push', {
  p_record: { uid: withFiles, organisation: org, collection: leads, deleted_on: null, reviewed: true, run: null,
    conversation: null },
  p_values: [filesValue(['quote.txt']), { field: 'f-name', value: null }],
  p_expect_exists: true,
}), 'push without a file and a field');
assert.equal(second.outcome, 'updated');
assert.equal(second.record.seq_no, first.record.seq_no);
must(await owner.c.storage.from('organisations').remove([`${folder}/terms.txt`]), 'remove a file');
written = await valuesOf();
assert.equal(written.byField['f-name'], undefined, 'the cleared field has no value row');
assert.deepEqual(written.byField['f-files'].json.files.map((f) => f.name), ['quote.txt']);
assert.equal(written.row.reference, 'R-3', 'what the second push did not send stays');
const keptFile = must(await owner.c.storage.from('organisations').download(`${folder}/quote.txt`), 'download');
assert.equal(await keptFile.text(), 'the quote');
const removed = await owner.c.storage.from('organisations').download(`${folder}/terms.txt`);
assert.ok(removed.error, 'the removed object is gone');

must(await owner.c.from('collections').delete().eq('uid', deals), 'delete');
const events = must(await owner.c.from('sync_deletions').select('uid, record, org, created_at')
  .eq('table', 'public.collections').eq('org', org), 'deletion events');
assert.equal(events.length, 1);
assert.equal(events[0].record, deals);
const [event] = events;
const keyset = (at, uid) => `created_at.gt."${at}",and(created_at.eq."${at}",uid.gt."${uid}")`;
const after = must(await owner.c.from('sync_deletions').select('uid, record').eq('table', 'public.collections')
  .eq('org', org).or(keyset(event.created_at, '0'))
  .order('created_at', { ascending: true, nullsFirst: false }).order('uid', { ascending: true, nullsFirst: false })
  .limit(500), 'keyset page');
assert.deepEqual(after.map((e) => e.record), [deals]);
const past = must(await owner.c.from('sync_deletions').select('uid').eq('table', 'public.collections')
  .or(keyset(event.created_at, event.uid)), 'keyset past the event');
assert.equal(past.length, 0);

// The stranger sees nothing of the workspace.
for (const table of ['collections', 'collection_records', 'collection_record_field_values']) {
  assert.equal(must(await stranger.c.from(table).select('*'), table).length, 0, table);
}
assert.equal(must(await stranger.c.rpc('v1_records_page', { p_org: org, p_after_ts: null, p_after_uid: null, p_limit: 500 }),
  'stranger page').length, 0);
assert.equal(must(await stranger.c.from('sync_deletions').select('*').eq('org', org), 'stranger feed').length, 0);
const refused = await stranger.c.rpc('v1_records_push', {
  p_record: record(kept, org, leads, true), p_values: [], p_expect_exists: true,
});
assert.equal(refused.error?.code, '42501');
assert.ok(otherOrg);

// The place procedures over the stand-in's fixture places, and a fault on one of them.
const found = must(await owner.c.rpc('google_location_autocomplete', { p_body: { input: ' Ber ' } }), 'autocomplete');
const ids = found.suggestions.map((s) => s.placePrediction.placeId);
assert.deepEqual(ids.slice(0, 4), ['fx-berlin', 'fx-brandenburg-gate', 'fx-bernauer', 'fx-bern']);
assert.equal(found.suggestions[0].placePrediction.place, 'places/fx-berlin');
assert.equal(found.suggestions[0].placePrediction.structuredFormat.mainText.text, 'Berlin');
const gate = must(await owner.c.rpc('google_location_details', { p_place_id: 'fx-brandenburg-gate' }), 'details');
assert.equal(gate.formattedAddress, 'Pariser Platz, 10117 Berlin, Germany');
assert.ok(gate.viewport.low.latitude < gate.location.latitude && gate.location.latitude < gate.viewport.high.latitude);
assert.equal(must(await owner.c.rpc('google_location_details', { p_place_id: 'fx-nowhere' }), 'no such place'), null);
const here = must(await owner.c.rpc('google_location_reverse_geocode', { p_lat: 48.8584, p_lng: 2.2945 }), 'reverse');
assert.equal(here.results[0].formatted_address, 'Av. Gustave Eiffel, 75007 Paris, France');
const sea = must(await owner.c.rpc('google_location_reverse_geocode', { p_lat: 0, p_lng: 0 }), 'reverse at sea');
assert.equal(sea.results.length, 0);
assert.equal((await client().rpc('google_location_autocomplete', { p_body: { input: 'Ber' } })).error?.code, '42501');
await fetch(`${url}/__test/faults`, {
  method: 'POST', headers: { 'content-type': 'application/json' },
  body: JSON.stringify({ path_prefix: '/rest/v1/rpc/google_location_autocomplete', status: 503, count: 1 }),
});
assert.ok((await owner.c.rpc('google_location_autocomplete', { p_body: { input: 'Ber' } })).error, 'the fault answers');
assert.equal(must(await owner.c.rpc('google_location_autocomplete', { p_body: { input: 'Ber' } }), 'after the fault')
  .suggestions.length, 5);

// Workspace contacts: pushed with channels, paged and read with their channels embedded, a
// rename replacing the channels and a deletion on the next page; no direct writes, nothing
// for another workspace.
const contactsOrg = await workspace(owner.c, 'Contacts');
const contactsPushed = must(await owner.c.rpc('v1_contacts_push', {
  p_org: contactsOrg,
  p_contacts: [
    { uid: 'k-ada', name: 'Ada', source: 'user', channels: [{ channel_type: 'tel', value: '+447700900123', is_primary: true }] },
    { uid: 'k-bo', name: 'Bo', description: 'florist', channels: [{ channel_type: 'email', value: 'bo@example.org' }] },
  ],
}), 'push');
assert.equal(contactsPushed.length, 2);
assert.equal(typeof contactsPushed[0].id, 'number');
assert.equal(contactsPushed[0].created_by, owner.userId);
assert.deepEqual(contactsPushed[0].contact_channels, [{ channel_type: 'tel', value: '+447700900123', is_primary: true }]);

const firstContacts = must(await owner.c.rpc('v1_contacts_page', { p_org: contactsOrg }), 'page');
assert.deepEqual(firstContacts.map((c) => c.uid).sort(), ['k-ada', 'k-bo']);
const embeddedContact = must(await owner.c.from('contacts').select('uid, name, contact_channels(channel_type, value)')
  .eq('uid', 'k-bo').single(), 'embedded read');
assert.deepEqual(embeddedContact.contact_channels, [{ channel_type: 'email', value: 'bo@example.org' }]);

const lastContact = firstContacts[firstContacts.length - 1];
must(await owner.c.rpc('v1_contacts_push', {
  p_org: contactsOrg, p_contacts: [{ uid: 'k-ada', name: 'Ada L.', channels: [] }, { uid: 'k-bo', deleted: true }],
}), 'second push');
const nextContacts = must(await owner.c.rpc('v1_contacts_page', {
  p_org: contactsOrg, p_after_updated_at: lastContact.updated_at, p_after_uid: lastContact.uid,
}), 'next page');
assert.deepEqual(nextContacts.map((c) => [c.uid, c.deleted_at !== null]).sort(), [['k-ada', false], ['k-bo', true]]);
assert.deepEqual(nextContacts.find((c) => c.uid === 'k-ada').contact_channels, []);

const contactRefused = await owner.c.from('contacts').insert({ uid: 'k-x', org_uid: contactsOrg, name: 'X' });
assert.ok(contactRefused.error, 'the table takes no direct writes');
assert.deepEqual(must(await stranger.c.from('contacts').select('uid'), 'stranger read'), []);
const contactsDenied = await stranger.c.rpc('v1_contacts_page', { p_org: contactsOrg });
assert.equal(contactsDenied.error?.code, '42501');

console.log('supabase-js check passed');
process.exit(0);
