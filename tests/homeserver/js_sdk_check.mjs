// Drives the homeserver stand-in with matrix-js-sdk, a client library written elsewhere:
// password login, a room with an invite, messages both ways, a reaction, a redaction,
// and paging back through history with /messages. Usage: node js_sdk_check.mjs <base url>
import * as sdk from "matrix-js-sdk";
import { logger } from "matrix-js-sdk/lib/logger.js";

logger.setLevel("warn");
const baseUrl = process.argv[2];
if (!baseUrl) {
  console.error("usage: node js_sdk_check.mjs <homeserver base url>");
  process.exit(2);
}

function fail(message) {
  throw new Error(message);
}

async function waitFor(what, predicate, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = predicate();
    if (value) return value;
    if (Date.now() > deadline) fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

async function makeUser(localpart) {
  const reply = await fetch(`${baseUrl}/_test/users`, {
    method: "POST",
    body: JSON.stringify({ username: localpart, password: `pw-${localpart}` }),
  });
  if (!reply.ok) fail(`creating ${localpart}: ${reply.status}`);
}

async function signIn(localpart, initialSyncLimit = 20) {
  const anonymous = sdk.createClient({ baseUrl });
  const login = await anonymous.login("m.login.password", {
    identifier: { type: "m.id.user", user: localpart },
    password: `pw-${localpart}`,
  });
  const client = sdk.createClient({
    baseUrl,
    accessToken: login.access_token,
    userId: login.user_id,
    deviceId: login.device_id,
  });
  let state = null;
  client.on(sdk.ClientEvent.Sync, (s) => (state = s));
  await client.startClient({ initialSyncLimit });
  await waitFor(`${localpart}'s first sync`, () => state === "PREPARED" || state === "SYNCING");
  return client;
}

function bodies(room) {
  return room
    .getLiveTimeline()
    .getEvents()
    .filter((e) => e.getType() === "m.room.message" && !e.isRedacted())
    .map((e) => e.getContent().body);
}

function findMessage(client, roomId, body) {
  const room = client.getRoom(roomId);
  return room?.getLiveTimeline().getEvents().find((e) => e.getType() === "m.room.message" && e.getContent().body === body);
}

async function main() {
  await makeUser("alice");
  await makeUser("bob");
  const alice = await signIn("alice");
  const bob = await signIn("bob");
  const bobId = bob.getUserId();

  const { room_id: roomId } = await alice.createRoom({ name: "js-sdk room", invite: [bobId], preset: "private_chat" });
  await waitFor("bob's invite", () => bob.getRoom(roomId)?.getMyMembership() === "invite");
  await bob.joinRoom(roomId);
  await waitFor("bob joined on alice's side", () => alice.getRoom(roomId)?.getMember(bobId)?.membership === "join");

  const { event_id: helloId } = await alice.sendTextMessage(roomId, "hello from alice");
  await waitFor("alice's message at bob", () => findMessage(bob, roomId, "hello from alice"));
  await bob.sendTextMessage(roomId, "hello from bob");
  await waitFor("bob's message at alice", () => findMessage(alice, roomId, "hello from bob"));

  await bob.sendEvent(roomId, "m.reaction", {
    "m.relates_to": { rel_type: "m.annotation", event_id: helloId, key: "👍" },
  });
  await waitFor("bob's reaction at alice", () =>
    alice
      .getRoom(roomId)
      .getLiveTimeline()
      .getEvents()
      .find((e) => e.getType() === "m.reaction" && e.getRelation()?.event_id === helloId && e.getRelation()?.key === "👍"),
  );

  await alice.redactEvent(roomId, helloId);
  await waitFor("the redaction at bob", () => bob.getRoom(roomId).findEventById(helloId)?.isRedacted());

  const sent = [];
  for (let i = 1; i <= 30; i++) {
    sent.push(`page ${i}`);
    await alice.sendTextMessage(roomId, `page ${i}`);
  }
  // A new device with a short first sync pages back through the rest.
  const bob2 = await signIn("bob", 5);
  const room = await waitFor("the room on bob's second device", () => bob2.getRoom(roomId));
  await waitFor("the newest message on bob's second device", () => bodies(room).includes("page 30"));
  for (let i = 0; i < 20 && bodies(room).length < 31; i++) await bob2.scrollback(room, 10);
  const seen = bodies(room);
  const expected = ["hello from bob", ...sent];
  if (JSON.stringify(seen) !== JSON.stringify(expected))
    fail(`history after paging back is ${JSON.stringify(seen)}, expected ${JSON.stringify(expected)}`);

  for (const c of [alice, bob, bob2]) c.stopClient();
  console.log("js-sdk check: passed");
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`js-sdk check: ${e.stack || e}`);
    process.exit(1);
  },
);
