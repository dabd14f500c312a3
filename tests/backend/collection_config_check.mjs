// Reads a workspace's collections from the backend with @supabase/supabase-js, as a
// signed-in member sees them, and checks that exactly one is named <name> and that its
// config holds exactly the given fields (name and kind, in any order).
// Usage: node collection_config_check.mjs <anon key> <access token> <name> <field>:<kind>... <base address>
import { createClient } from '@supabase/supabase-js';
import assert from 'node:assert/strict';

const args = process.argv.slice(2);
if (args.length < 4) {
  console.error('usage: collection_config_check.mjs <anon key> <access token> <name> <field>:<kind>... <base address>');
  process.exit(2);
}
const [anonKey, accessToken, name] = args;
const url = args[args.length - 1];
const expected = args.slice(3, -1).map((spec) => {
  const at = spec.lastIndexOf(':');
  return { name: spec.slice(0, at), type: spec.slice(at + 1) };
});

// Node 20 has no WebSocket; the stand-in serves no realtime channels and the check opens none.
class NoRealtime {
  constructor() { throw new Error('the backend stand-in serves no realtime channels'); }
}

// The member's own session, so the backend's access rules apply as they do to the program.
const c = createClient(url, anonKey, {
  auth: { persistSession: false, autoRefreshToken: false },
  global: { headers: { Authorization: `Bearer ${accessToken}` } },
  realtime: { transport: globalThis.WebSocket ?? NoRealtime },
});

const { data, error } = await c.from('collections').select('uid, name, config').eq('name', name);
if (error) throw new Error(`reading the collections: ${error.code} ${error.message}`);
assert.equal(data.length, 1, `one collection named ${name}, found ${data.length}`);
const [row] = data;
assert.ok(Array.isArray(row.config?.fields), `the config of ${name} holds a list of fields: ${JSON.stringify(row.config)}`);
const byName = (a, b) => a.name.localeCompare(b.name);
const found = row.config.fields.map((f) => ({ name: f.name, type: f.type })).sort(byName);
assert.deepEqual(found, [...expected].sort(byName), `the fields of ${name}`);
for (const field of row.config.fields)
  assert.ok(typeof field.uid === 'string' && field.uid.length > 0, `field ${field.name} has a uid`);
console.log(`collection_config_check: ${name} (${row.uid}) holds ${found.map((f) => `${f.name}:${f.type}`).join(', ')}`);
