// Drives the homeserver stand-in's WhatsApp bridge as a matrix-js-sdk client sees it:
// a QR login through the provisioning API, completed by the simulated phone, then the
// portal rooms with the bridge's state and the contacts as puppet members, a message
// from the phone and the phone's read receipt of the user's answer.
// Usage: node js_sdk_bridge_check.mjs <base url>
import * as sdk from "matrix-js-sdk";
import { logger } from "matrix-js-sdk/lib/logger.js";

logger.setLevel("warn");
const baseUrl = process.argv[2];
const fail = (message) => {
  throw new Error(message);
};

async function waitFor(what, predicate, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = predicate();
    if (value) return value;
    if (Date.now() > deadline) fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function control(path, body) {
  const reply = await fetch(`${baseUrl}/_test/bridge/${path}`, { method: "POST", body: JSON.stringify(body) });
  if (!reply.ok) fail(`${path}: ${reply.status} ${await reply.text()}`);
  return reply.json();
}

async function main() {
  await fetch(`${baseUrl}/_test/users`, { method: "POST", body: JSON.stringify({ username: "wanda", password: "pw" }) });
  await control("settings", { import_pace_ms: 50, read_delay_ms: 100 });
  await control("phone", { contacts: 20, chats: 8, seed: 3 });
  const login = await sdk.createClient({ baseUrl }).login("m.login.password", {
    identifier: { type: "m.id.user", user: "wanda" },
    password: "pw",
  });
  const client = sdk.createClient({ baseUrl, accessToken: login.access_token, userId: login.user_id, deviceId: login.device_id });
  await client.startClient({ initialSyncLimit: 50 });

  const bridge = async (method, path) => {
    const reply = await fetch(`${baseUrl}/_matrix/whatsapp/v3${path}?user_id=${encodeURIComponent(login.user_id)}`, {
      method,
      headers: { Authorization: `Bearer ${login.access_token}` },
    });
    if (!reply.ok) fail(`${path}: ${reply.status} ${await reply.text()}`);
    return reply.json();
  };
  const start = await bridge("POST", "/login/start/qr");
  if (start.display_and_wait?.type !== "qr") fail(`no QR code: ${JSON.stringify(start)}`);
  const waited = bridge("POST", `/login/step/${start.login_id}/${start.step_id}/display_and_wait`);
  await control("scan", {});
  const done = await waited;
  if (done.type !== "complete") fail(`the wait answered ${JSON.stringify(done)}`);

  const portals = () =>
    client.getRooms().filter((r) => r.currentState.getStateEvents("m.bridge").length > 0 && r.getMyMembership() === "join");
  await waitFor("8 portal rooms", () => portals().length === 8);
  for (const room of portals()) {
    const state = room.currentState.getStateEvents("m.bridge")[0].getContent();
    if (state.protocol?.id !== "whatsapp" || state.channel?.["fi.mau.receiver"] !== done.login_id)
      fail(`bridge state of ${room.roomId}: ${JSON.stringify(state)}`);
    const puppets = room.getJoinedMembers().filter((m) => m.userId.startsWith("@whatsapp_"));
    if (puppets.length === 0) fail(`no puppet in ${room.roomId}`);
    if (!puppets[0].events.member.getContent()["com.beeper.bridge.identifiers"]?.[0]?.startsWith("tel:+"))
      fail(`puppet ${puppets[0].userId} has no phone identifier`);
  }

  const said = await control("say", { contact: "a", text: "Hello from the phone" });
  const room = await waitFor("the phone's message", () =>
    client
      .getRoom(said.room_id)
      ?.getLiveTimeline()
      .getEvents()
      .find((e) => e.getId() === said.event_id),
  );
  const sender = room.getSender();
  const { event_id: answer } = await client.sendTextMessage(said.room_id, "Thanks!");
  await waitFor("the phone's read receipt", () =>
    client.getRoom(said.room_id).getReceiptsForEvent(client.getRoom(said.room_id).findEventById(answer) ?? room)
      .some((r) => r.userId === sender && r.type === "m.read"),
  );
  client.stopClient();
  console.log("js-sdk bridge check: passed");
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`js-sdk bridge check: ${e.stack || e}`);
    process.exit(1);
  },
);
