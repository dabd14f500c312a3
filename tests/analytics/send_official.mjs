// Sends the fixed list of events.json through the official client to the stand-in whose base
// address is the last argument. The official client keeps no person state on a server, so the
// script writes in what a client of one person does by itself: the super properties of each
// later event, the anonymous id until the identify, `$anon_distinct_id` and
// `$process_person_profile` false for an anonymous person.
import { PostHog } from 'posthog-node';
import { readFileSync } from 'node:fs';

const host = process.argv[process.argv.length - 1];
const list = JSON.parse(readFileSync(new URL('./events.json', import.meta.url)));
const client = new PostHog('check-project-key', { host, flushAt: 1000, flushInterval: 0, disableGeoip: false });

let anonymous = list.anonymous_ids[0];
let identified = null;
let supers = {};
for (const step of list.steps) {
  if (step.kind === 'capture') {
    const properties = { ...supers, ...step.properties };
    if (!identified) properties.$process_person_profile = false;
    client.capture({ distinctId: identified ?? anonymous, event: step.event, properties, uuid: step.uuid, timestamp: new Date(step.time) });
  } else if (step.kind === 'identify') {
    client.capture({
      distinctId: list.user_id,
      event: '$identify',
      uuid: step.uuid,
      timestamp: new Date(step.time),
      properties: {
        $set: { name: step.name, $name: step.name, email: step.email, $email: step.email },
        $set_once: { $initial_name: step.name },
        $anon_distinct_id: anonymous,
      },
    });
    identified = list.user_id;
  } else if (step.kind === 'register') {
    supers = { ...supers, ...step.properties };
  } else if (step.kind === 'reset') {
    identified = null;
    supers = {};
    anonymous = list.anonymous_ids[1];
  }
}
await client.shutdown();
