"""Drives the homeserver stand-in with matrix-nio, a client library written elsewhere:
password login, a room with an invite, messages both ways, a reaction, a redaction and
paging back through history with /messages. Usage: nio_check.py <base url>"""
import asyncio
import json
import sys
import urllib.request

from nio import (AsyncClient, JoinResponse, LoginResponse, RoomCreateResponse, RoomMessagesResponse,
                 RoomMessageText, RoomRedactResponse, RoomSendResponse, SyncResponse)


def make_user(base, localpart):
    request = urllib.request.Request(f"{base}/_test/users", method="POST",
                                     data=json.dumps({"username": localpart, "password": f"pw-{localpart}"}).encode())
    with urllib.request.urlopen(request) as reply:
        assert reply.status == 200


async def sign_in(base, localpart):
    client = AsyncClient(base, localpart)
    reply = await client.login(f"pw-{localpart}", device_name=f"nio {localpart}")
    assert isinstance(reply, LoginResponse), reply
    first = await client.sync(timeout=0, full_state=True)
    assert isinstance(first, SyncResponse), first
    return client


async def sync_until(client, what, predicate, attempts=40):
    for _ in range(attempts):
        reply = await client.sync(timeout=3000)
        assert isinstance(reply, SyncResponse), reply
        found = predicate(reply)
        if found:
            return found
    raise AssertionError(f"never saw {what}")


def timeline(reply, room_id):
    room = reply.rooms.join.get(room_id)
    return room.timeline.events if room else []


async def main(base):
    make_user(base, "alice")
    make_user(base, "bob")
    alice = await sign_in(base, "alice")
    bob = await sign_in(base, "bob")
    try:
        created = await alice.room_create(name="nio room", invite=[bob.user_id])
        assert isinstance(created, RoomCreateResponse), created
        room_id = created.room_id
        await sync_until(bob, "the invite", lambda r: room_id in r.rooms.invite)
        assert isinstance(await bob.join(room_id), JoinResponse)

        sent = await alice.room_send(room_id, "m.room.message", {"msgtype": "m.text", "body": "hello from alice"})
        assert isinstance(sent, RoomSendResponse), sent
        hello_id = sent.event_id
        await sync_until(bob, "alice's message", lambda r: any(
            isinstance(e, RoomMessageText) and e.body == "hello from alice" for e in timeline(r, room_id)))
        await bob.room_send(room_id, "m.room.message", {"msgtype": "m.text", "body": "hello from bob"})
        await sync_until(alice, "bob's message", lambda r: any(
            isinstance(e, RoomMessageText) and e.body == "hello from bob" for e in timeline(r, room_id)))

        reaction = {"m.relates_to": {"rel_type": "m.annotation", "event_id": hello_id, "key": "👍"}}
        assert isinstance(await bob.room_send(room_id, "m.reaction", reaction), RoomSendResponse)
        await sync_until(alice, "bob's reaction", lambda r: any(
            e.source.get("type") == "m.reaction"
            and e.source["content"]["m.relates_to"]["event_id"] == hello_id for e in timeline(r, room_id)))

        redacted = await alice.room_redact(room_id, hello_id, reason="changed my mind")
        assert isinstance(redacted, RoomRedactResponse), redacted
        await sync_until(bob, "the redaction", lambda r: any(
            e.source.get("type") == "m.room.redaction" and e.source.get("redacts") == hello_id
            for e in timeline(r, room_id)))

        texts = [f"page {i}" for i in range(1, 31)]
        for text in texts:
            assert isinstance(await alice.room_send(room_id, "m.room.message", {"msgtype": "m.text", "body": text}),
                              RoomSendResponse)
        # Page back from the newest event to the room's start.
        seen = []
        token = (await bob.sync(timeout=0)).next_batch
        while True:
            page = await bob.room_messages(room_id, start=token, limit=7)
            assert isinstance(page, RoomMessagesResponse), page
            seen += [e.body for e in page.chunk if isinstance(e, RoomMessageText)]
            if not page.end or not page.chunk:
                break
            token = page.end
        expected = list(reversed(["hello from bob"] + texts))
        assert seen == expected, f"history {seen} is not {expected}"
        print("nio check: passed")
    finally:
        await alice.close()
        await bob.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    asyncio.run(main(sys.argv[1]))
