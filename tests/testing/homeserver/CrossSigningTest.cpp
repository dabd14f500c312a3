// Cross-signing keys and signatures as the stand-in stores and shows them. It checks no
// signature itself: keys here are opaque texts.
#include "tests/testing/homeserver/HomeserverFixture.h"

namespace pellum::test {
namespace {

// Alice owns the keys in these tests, and bob shows what another user gets to see of them.
class CrossSigningTest : public HomeserverFixture
{
protected:
    MatrixUser alice;
    MatrixUser bob;

    void SetUp() override
    {
        // Has to come first, because makeUser() already sends requests to the server.
        HomeserverFixture::SetUp();
        alice = makeUser("alice");
        bob = makeUser("bob");
    }

    // The public key is both the value and part of its own name, so "masterA" is stored under
    // "ed25519:masterA" and a test can look it up by its text.
    static Json key(const MatrixUser& owner, const char* usage, const std::string& publicKey)
    {
        return {{"user_id", owner.userId}, {"usage", {usage}}, {"keys", {{"ed25519:" + publicKey, publicKey}}}};
    }

    // The suffix tells one set of keys from another. A null auth leaves the field out of the
    // request altogether, which is how a client asks the first time.
    Json uploadAll(const std::string& suffix, const Json& auth = nullptr)
    {
        Json body = {{"master_key", key(alice, "master", "master" + suffix)},
                     {"self_signing_key", key(alice, "self_signing", "self" + suffix)},
                     {"user_signing_key", key(alice, "user_signing", "user" + suffix)}};
        if (!auth.is_null())
            body["auth"] = auth;
        const auto reply = call("POST", "/_matrix/client/v3/keys/device_signing/upload", body, alice);
        return {{"status", reply.status}, {"body", reply.body}};
    }

    Json query(const MatrixUser& as)
    {
        // An empty device list asks for all of the user's devices.
        return call("POST", "/_matrix/client/v3/keys/query", {{"device_keys", {{alice.userId, Json::array()}}}}, as).body;
    }
};

TEST_F(CrossSigningTest, TheFirstUploadIsFreeAndAResetAsksForAuthentication)
{
    EXPECT_EQ(uploadAll("A")["status"], 200);
    // The same keys again change nothing and need nothing.
    EXPECT_EQ(uploadAll("A")["status"], 200);
    const auto refused = uploadAll("B");
    EXPECT_EQ(refused["status"], 401);
    EXPECT_EQ(refused["body"]["flows"][0]["stages"], Json::array({"m.login.dummy"}));
    // The refused upload must have changed nothing, so the old master key is still the one on
    // show.
    EXPECT_EQ(query(alice)["master_keys"][alice.userId]["keys"]["ed25519:masterA"], "masterA");
    EXPECT_EQ(uploadAll("B", {{"type", "m.login.dummy"}})["status"], 200);
    EXPECT_EQ(query(alice)["master_keys"][alice.userId]["keys"]["ed25519:masterB"], "masterB");
}

TEST_F(CrossSigningTest, OnlyTheOwnerSeesTheUserSigningKey)
{
    ASSERT_EQ(uploadAll("A")["status"], 200);
    const auto own = query(alice);
    const auto other = query(bob);
    for (const auto* answer : {&own, &other}) {
        EXPECT_TRUE((*answer)["master_keys"].contains(alice.userId));
        EXPECT_TRUE((*answer)["self_signing_keys"].contains(alice.userId));
    }
    EXPECT_TRUE(own["user_signing_keys"].contains(alice.userId));
    // Either form is accepted: the whole map may be missing, or it may be there without alice.
    EXPECT_FALSE(other.contains("user_signing_keys") && other["user_signing_keys"].contains(alice.userId));
}

TEST_F(CrossSigningTest, SignaturesAreMergedIntoDeviceAndMasterKeys)
{
    ASSERT_EQ(uploadAll("A")["status"], 200);
    const Json deviceKeys = {{"user_id", alice.userId},
                             {"device_id", alice.deviceId},
                             {"algorithms", {"m.olm.v1.curve25519-aes-sha2"}},
                             {"keys", {{"ed25519:" + alice.deviceId, "devkey"}}},
                             {"signatures", {{alice.userId, {{"ed25519:" + alice.deviceId, "selfsig"}}}}}};
    ASSERT_EQ(call("POST", "/_matrix/client/v3/keys/upload", {{"device_keys", deviceKeys}}, alice).status, 200);

    Json signedDevice = deviceKeys;
    // Replaces the device's own signature in the upload. Finding "selfsig" again afterwards
    // therefore proves that the server merges signatures and does not overwrite them.
    signedDevice["signatures"] = {{alice.userId, {{"ed25519:selfA", "bySelfSigning"}}}};
    Json signedMaster = key(alice, "master", "masterA");
    signedMaster["signatures"] = {{alice.userId, {{"ed25519:" + alice.deviceId, "byDevice"}}}};
    // Devices and master keys share one map, keyed by device id or by public key. "nobody" is
    // neither, so it alone is listed under failures while the request as a whole still answers
    // 200.
    const auto reply = call("POST", "/_matrix/client/v3/keys/signatures/upload",
                            {{alice.userId, {{alice.deviceId, signedDevice}, {"masterA", signedMaster},
                                             {"nobody", signedMaster}}}},
                            alice);
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body["failures"][alice.userId].contains("nobody"));
    EXPECT_FALSE(reply.body["failures"][alice.userId].contains(alice.deviceId));

    // Bob asks, which shows that signatures on the device and master keys are visible to other
    // users too.
    const auto answer = query(bob);
    const auto& sigs = answer["device_keys"][alice.userId][alice.deviceId]["signatures"][alice.userId];
    EXPECT_EQ(sigs["ed25519:" + alice.deviceId], "selfsig");
    EXPECT_EQ(sigs["ed25519:selfA"], "bySelfSigning");
    EXPECT_EQ(answer["master_keys"][alice.userId]["signatures"][alice.userId]["ed25519:" + alice.deviceId], "byDevice");
}

} // namespace
} // namespace pellum::test
