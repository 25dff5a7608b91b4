// The relay's rooms as players see them: real relay on loopback, real WebSocket clients.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "server/relay/relay_server.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::relay {
namespace {

using namespace testing;
using net::RelayEvent;
using net::RelayEventKind;

// Each test gets a relay of its own, so room names and actor numbers start afresh and the same
// name can be used in many tests. The players are declared after the relay and so are destroyed
// before it: no client outlives the server it is connected to.
class RelayRooms : public ::testing::Test {
protected:
    // The player stays owned by the fixture and connected until the test ends. Each one is a heap
    // object, so a reference handed out earlier (alice) stays valid when the vector grows for the
    // next player (bob).
    TestPlayer& player(const std::string& nickname) {
        // Guests: who a signed-in player is, is the identity tests' subject.
        players_.push_back(std::make_unique<TestPlayer>(relay_.url(), nickname, ""));
        players_.back()->connect_and_wait();
        return *players_.back();
    }

    RunningRelay relay_;
    std::vector<std::unique_ptr<TestPlayer>> players_;
};

// The name is copied into the predicate, which therefore does not depend on how long the argument
// lives.
std::function<bool(const RelayEvent&)> method_is(const std::string& method) {
    return [method](const RelayEvent& event) { return event.method == method; };
}

// Joining at random does not make a room by itself, and its failure leaves the connection usable:
// the same client goes on to create one. The creator is actor 1 and, for now, the whole player
// list.
TEST_F(RelayRooms, random_join_without_a_room_fails_with_no_room_then_create_makes_the_creator_master) {
    auto& alice = player("alice");
    alice.client().join_random_room();
    EXPECT_EQ(alice.expect(RelayEventKind::JoinRandomFailed).code, "no_room");

    alice.create_and_wait("RoomforRandomOption507");
    EXPECT_EQ(alice.client().room_name(), "RoomforRandomOption507");
    EXPECT_EQ(alice.client().local_actor(), 1);
    EXPECT_TRUE(alice.client().is_master_client());
    ASSERT_EQ(alice.client().players().size(), 1U);
    EXPECT_EQ(alice.client().players()[0], (protocol::PlayerInfo{1, "alice", ""}));
}

// Bob's list is complete as soon as he has joined, with the earlier player first. Both sides must
// hold the same list, and a newcomer must not take the master client from alice.
TEST_F(RelayRooms, second_player_joins_at_random_with_actor_two_and_both_see_the_list_in_join_order) {
    auto& alice = player("alice");
    alice.create_and_wait("FirstLeagueMatch");
    auto& bob = player("bob");
    bob.join_random_and_wait();

    const std::vector<protocol::PlayerInfo> expected{{1, "alice", ""}, {2, "bob", ""}};
    EXPECT_EQ(bob.client().room_name(), "FirstLeagueMatch");
    EXPECT_EQ(bob.client().local_actor(), 2);
    EXPECT_FALSE(bob.client().is_master_client());
    EXPECT_EQ(bob.client().players(), expected);

    // Alice's client learns of bob from this event, so her list is compared only after it has
    // come.
    const auto entered = alice.expect(RelayEventKind::PlayerEntered);
    EXPECT_EQ(entered.player, expected[1]);
    EXPECT_EQ(alice.client().players(), expected);
    EXPECT_TRUE(alice.client().is_master_client());
}

// A failed creation must not put bob into the room of that name; he stays connected without a
// room.
TEST_F(RelayRooms, a_name_in_use_fails_creation_with_its_own_code) {
    auto& alice = player("alice");
    alice.create_and_wait("thefinalMatch");
    auto& bob = player("bob");
    bob.client().create_room("thefinalMatch");
    EXPECT_EQ(bob.expect(RelayEventKind::CreateRoomFailed).code, "name_in_use");
    EXPECT_FALSE(bob.client().in_room());
}

// Twenty players look for a room at the same moment, each ready to make its own: they meet in ten
// rooms of two, none left alone.
TEST_F(RelayRooms, players_who_join_or_create_at_the_same_moment_meet_in_pairs) {
    // Each player is connected before the first one asks, so the twenty requests go out close
    // together instead of being spaced by the connecting.
    std::vector<TestPlayer*> players;
    for (int i = 0; i < 20; ++i) players.push_back(&player("p" + std::to_string(i)));
    // The names differ (RoomforRandomOption0 to RoomforRandomOption19), so no creation can fail
    // here over a name in use.
    for (std::size_t i = 0; i < players.size(); ++i) {
        players[i]->client().join_random_or_create("RoomforRandomOption" + std::to_string(i));
    }
    // Both maps count by room name: who made the room goes into the first, who was let into it
    // goes into the second.
    std::map<std::string, int> created, joined;
    for (auto* each : players) {
        const auto placed = each->expect(RelayEventKind::JoinedRoom);
        ++(placed.created ? created : joined)[placed.room.name];
    }
    // Twenty placements spread over ten created names and ten joined names leave exactly one of
    // each kind per name. The loop below then checks that they are the same ten rooms.
    EXPECT_EQ(created.size(), 10U);
    EXPECT_EQ(joined.size(), 10U);
    // A created room that nobody joined is missing from the second map; the lookup adds it with 0,
    // which fails the comparison with 1.
    for (const auto& [room, count] : created) EXPECT_EQ(joined[room], 1) << room << " got its one joiner";
}

// With the only room closed, the random join finds nothing and the request falls through to
// creation, where alice's room still holds the name.
TEST_F(RelayRooms, a_join_or_create_that_finds_no_room_and_a_taken_name_fails_creation) {
    auto& alice = player("alice");
    alice.create_and_wait("RoomforRandomOption7");
    alice.client().set_room_open(false);
    // Requests of two connections have no order between them. Without this wait bob could ask
    // while the room is still open and simply be let in.
    alice.expect(RelayEventKind::RoomChanged);
    auto& bob = player("bob");
    bob.client().join_random_or_create("RoomforRandomOption7");
    EXPECT_EQ(bob.expect(RelayEventKind::CreateRoomFailed).code, "name_in_use");
    // The refusal leaves bob free to ask again on the same connection, and a free name is all the
    // second request needs.
    bob.client().join_random_or_create("RoomforRandomOption8");
    const auto made = bob.expect(RelayEventKind::JoinedRoom);
    EXPECT_TRUE(made.created);
    EXPECT_TRUE(bob.client().is_master_client());
}

// The same full room gives two answers: a random join passes over it and reports that there is no
// room, while a join by name finds it and says why it is refused.
TEST_F(RelayRooms, a_third_player_is_refused_a_full_room) {
    auto& alice = player("alice");
    alice.create_and_wait("FirstSemifinal");
    // The fixture keeps this player although the test holds no reference to it, so bob's seat
    // stays taken while carol tries.
    player("bob").join_random_and_wait();
    auto& carol = player("carol");
    carol.client().join_random_room();
    EXPECT_EQ(carol.expect(RelayEventKind::JoinRandomFailed).code, "no_room");
    carol.client().join_room("FirstSemifinal");
    EXPECT_EQ(carol.expect(RelayEventKind::JoinRoomFailed).code, "room_full");
}

// As with a full room, the random join does not see a closed one, and the join by name gets the
// closer reason. Neither refusal counts against bob later: he gets in once the room is open.
TEST_F(RelayRooms, a_closed_room_is_not_matched_and_reopening_lets_a_player_in) {
    auto& alice = player("alice");
    alice.create_and_wait("RoomforRandomOption1");
    alice.client().set_room_open(false);
    alice.expect(RelayEventKind::RoomChanged, [](const RelayEvent& e) { return !e.open; });
    auto& bob = player("bob");
    bob.client().join_random_room();
    EXPECT_EQ(bob.expect(RelayEventKind::JoinRandomFailed).code, "no_room");
    bob.client().join_room("RoomforRandomOption1");
    EXPECT_EQ(bob.expect(RelayEventKind::JoinRoomFailed).code, "room_closed");

    alice.client().set_room_open(true);
    // The predicate asks for the reopening, so the earlier change to closed cannot be taken for
    // it. Bob may ask only after this has come.
    alice.expect(RelayEventKind::RoomChanged, [](const RelayEvent& e) { return e.open; });
    bob.join_random_and_wait();
}

// Visibility bears on random matching alone. The room is open and has a free seat, so the name is
// enough to get in.
TEST_F(RelayRooms, an_invisible_room_is_not_matched_but_can_be_joined_by_name) {
    auto& alice = player("alice");
    alice.client().create_room("hidden", net::RoomOptions{false, true, 2});
    alice.expect(RelayEventKind::JoinedRoom);
    EXPECT_FALSE(alice.client().room().visible);
    auto& bob = player("bob");
    bob.client().join_random_room();
    EXPECT_EQ(bob.expect(RelayEventKind::JoinRandomFailed).code, "no_room");
    bob.client().join_room("hidden");
    bob.expect(RelayEventKind::JoinedRoom);
    // Bob is in a room by now, and that is checked before the name: no such room exists, yet the
    // answer is not room_not_found. It also comes as a plain error, not as a failed join.
    bob.client().join_room("nowhere");
    EXPECT_EQ(bob.expect(RelayEventKind::Error).code, "already_in_room");
}

// A join by name does not make the room when the name is unknown.
TEST_F(RelayRooms, joining_an_unknown_room_by_name_fails_with_room_not_found) {
    auto& alice = player("alice");
    alice.client().join_room("nowhere");
    EXPECT_EQ(alice.expect(RelayEventKind::JoinRoomFailed).code, "room_not_found");
}

// The role moves to bob while his actor number stays 2, so being master is not tied to being actor
// 1. Alice is back among the players without a room and could join or create again.
TEST_F(RelayRooms, master_leaving_passes_the_master_client_to_the_player_who_stays) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    auto& bob = player("bob");
    bob.join_random_and_wait();
    alice.client().leave_room();
    alice.expect(RelayEventKind::LeftRoom);
    alice.expect(RelayEventKind::ConnectedToMaster);
    EXPECT_FALSE(alice.client().in_room());

    const auto left = bob.expect(RelayEventKind::PlayerLeft);
    EXPECT_EQ(left.player.nickname, "alice");
    // Alice left for good, so her place is not being kept.
    EXPECT_FALSE(left.inactive);
    const auto switched = bob.expect(RelayEventKind::MasterClientSwitched);
    EXPECT_EQ(switched.player, (protocol::PlayerInfo{2, "bob", ""}));
    EXPECT_TRUE(bob.client().is_master_client());
    EXPECT_EQ(bob.client().players().size(), 1U);
}

// Bob was actor 2 and his seat is free again, but carol gets 3: a number belongs to one joining,
// not to a seat.
TEST_F(RelayRooms, actor_numbers_are_never_reused_and_a_leaver_who_was_not_master_switches_nothing) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    auto& bob = player("bob");
    bob.join_random_and_wait();
    bob.client().leave_room();
    alice.expect(RelayEventKind::PlayerLeft);
    // Alice has already seen bob leave, so a switch caused by his leaving would show up in this
    // wait.
    EXPECT_TRUE(alice.stays_without(RelayEventKind::MasterClientSwitched));

    auto& carol = player("carol");
    carol.join_random_and_wait();
    EXPECT_EQ(carol.client().local_actor(), 3);
}

// No match has begun in this room, so the place of a dropped player is not held for a rejoin and
// the others are told at once that it left.
TEST_F(RelayRooms, a_disconnect_without_leaving_counts_as_leaving) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    auto& bob = player("bob");
    bob.join_random_and_wait();
    bob.client().disconnect();
    bob.expect(RelayEventKind::Disconnected);
    EXPECT_EQ(alice.expect(RelayEventKind::PlayerLeft).player.nickname, "bob");
}

TEST_F(RelayRooms, the_room_goes_with_its_last_player_and_its_name_is_free_again) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    EXPECT_EQ(relay_.server().room_count(), 1U);
    alice.client().leave_room();
    alice.expect(RelayEventKind::LeftRoom);
    // The count is read straight from the server and not through alice's connection, so it has no
    // fixed order with her LeftRoom event and is polled.
    EXPECT_TRUE(eventually([&] { return relay_.server().room_count() == 0; }));
    // Creating the room again proves the name was given up; a leftover room would answer
    // name_in_use.
    alice.create_and_wait("room");
}

// A call to all comes back to its own sender too, so bob waits for it just as alice does. Both
// must see actor 2, the caller, and the arguments in their order, the negative one included.
TEST_F(RelayRooms, a_call_to_all_reaches_every_player_with_its_arguments_and_sender) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    auto& bob = player("bob");
    bob.join_random_and_wait();
    bob.client().rpc("LoadMenuScene", net::RpcTarget::All, {4, -2});
    for (auto* who : {&alice, &bob}) {
        const auto call = who->expect(RelayEventKind::RpcReceived, method_is("LoadMenuScene"));
        EXPECT_EQ(call.args, (std::vector<int>{4, -2}));
        EXPECT_EQ(call.actor, 2);
    }
}

// Both calls are made before bob joins, so what he gets can only come from what the room has kept.
TEST_F(RelayRooms, a_buffered_call_reaches_a_late_joiner_and_an_unbuffered_one_does_not) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    alice.client().rpc("ShowBanner", net::RpcTarget::AllBuffered);
    alice.client().rpc("startupGameSceneData", net::RpcTarget::All);
    // Alice sent this call last, and its return shows that the relay has handled it. Without the
    // wait bob could join first and receive it live, and the test would fail for the wrong reason.
    alice.expect(RelayEventKind::RpcReceived, method_is("startupGameSceneData"));

    auto& bob = player("bob");
    bob.join_random_and_wait();
    bob.expect(RelayEventKind::RpcReceived, method_is("ShowBanner"));
    EXPECT_TRUE(bob.stays_without(RelayEventKind::RpcReceived));
    for (const auto& call : bob.all_of(RelayEventKind::RpcReceived)) EXPECT_NE(call.method, "startupGameSceneData");
}

// What a room keeps for late joiners belongs to the player who sent it. Carol, who comes after bob
// has left, must find alice's object alone: neither bob's object nor his buffered call.
TEST_F(RelayRooms, buffered_calls_and_spawns_of_a_leaver_go_with_it) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    auto& bob = player("bob");
    bob.join_random_and_wait();
    bob.client().rpc("ShowBanner", net::RpcTarget::AllBuffered);
    bob.client().instantiate("Player");
    const auto spawned = alice.expect(RelayEventKind::ObjectSpawned);
    EXPECT_EQ(spawned.template_name, "Player");
    EXPECT_EQ(spawned.actor, 2);
    alice.client().instantiate("Player");
    // Bob's object was spawned earlier, so the predicate picks alice's own. Waiting for it makes
    // sure that it is kept before bob leaves.
    alice.expect(RelayEventKind::ObjectSpawned, [](const RelayEvent& e) { return e.actor == 1; });

    bob.client().leave_room();
    const auto removed = alice.expect(RelayEventKind::ObjectRemoved);
    // The id ties the removal to bob's object; alice's has the same template name and must stay.
    EXPECT_EQ(removed.object_id, spawned.object_id);

    auto& carol = player("carol");
    carol.join_random_and_wait();
    const auto replayed = carol.expect(RelayEventKind::ObjectSpawned);
    EXPECT_EQ(replayed.actor, 1);
    EXPECT_TRUE(carol.stays_without(RelayEventKind::ObjectSpawned));
    EXPECT_TRUE(carol.all_of(RelayEventKind::RpcReceived).empty());
}

// A buffered call sits between the two spawns. The test fixes the order of the spawns and the
// arrival of the call, not the place of the call among them.
TEST_F(RelayRooms, spawns_are_replayed_to_a_late_joiner_in_order_with_distinct_ids) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    alice.client().instantiate("Player");
    alice.client().rpc("ShowBanner", net::RpcTarget::AllBuffered);
    alice.client().instantiate("Ball");
    // The ball is the last thing alice sends, so once it is back everything is kept and bob gets
    // it as a replay, not live.
    alice.expect(RelayEventKind::ObjectSpawned, [](const RelayEvent& e) { return e.template_name == "Ball"; });

    auto& bob = player("bob");
    bob.join_random_and_wait();
    const auto first = bob.expect(RelayEventKind::ObjectSpawned);
    const auto second = bob.expect(RelayEventKind::ObjectSpawned);
    EXPECT_EQ(first.template_name, "Player");
    EXPECT_EQ(second.template_name, "Ball");
    EXPECT_NE(first.object_id, second.object_id);
    bob.expect(RelayEventKind::RpcReceived, method_is("ShowBanner"));
}

// The buffered LoadGameScene call is what starts the match here. Both ways in, at random and by
// name, must stay shut to carol from then on.
TEST_F(RelayRooms, a_started_match_takes_no_stranger_even_when_a_player_reopens_its_room) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    auto& bob = player("bob");
    bob.join_random_and_wait();
    bob.client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    alice.expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
    // No player asked for this change: the relay closes the room itself when the match starts.
    EXPECT_FALSE(alice.expect(RelayEventKind::RoomChanged).open);

    // Bob's leaving frees a seat, so carol cannot be refused because the room is full; the started
    // match is the only reason left.
    bob.client().leave_room();
    alice.expect(RelayEventKind::PlayerLeft);
    alice.client().set_room_open(true);
    auto& carol = player("carol");
    carol.client().join_random_room();
    EXPECT_EQ(carol.expect(RelayEventKind::JoinRandomFailed).code, "no_room");
    carol.client().join_room("room");
    EXPECT_EQ(carol.expect(RelayEventKind::JoinRoomFailed).code, "room_closed");
}

// Bob asks and the relay draws, so the asker gets its result in the same way as the other player.
TEST_F(RelayRooms, a_spin_gives_both_players_the_same_relay_drawn_sector) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    auto& bob = player("bob");
    bob.join_random_and_wait();
    std::set<int> sectors;
    for (int spin = 0; spin < 60; ++spin) {
        // Each round takes one result from both players before the next spin is asked for, so the
        // two are compared spin by spin.
        bob.client().request_spin();
        const auto at_bob = bob.expect(RelayEventKind::SpinResult);
        const auto at_alice = alice.expect(RelayEventKind::SpinResult);
        EXPECT_EQ(at_alice.sector, at_bob.sector);
        EXPECT_EQ(at_bob.actor, 2) << "the result names who asked";
        EXPECT_EQ(at_alice.actor, 2);
        EXPECT_GE(at_bob.sector, 0);
        EXPECT_LE(at_bob.sector, 11);
        sectors.insert(at_bob.sector);
    }
    EXPECT_TRUE(alice.all_of(RelayEventKind::RpcReceived).empty()) << "a spin is no remote call on the wire";
    // Sixty fair draws from twelve sectors give fewer than four distinct ones with odds below 1e-40.
    EXPECT_GE(sectors.size(), 4U);
}

// Only the relay writes a spin result: a client that sends one of its own, or names a sector in
// its spin, does not choose the sector.
TEST_F(RelayRooms, a_client_cannot_choose_its_own_sector) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    // A raw socket lets bob send frames written by hand, such as an operation that only the relay
    // is meant to send.
    RawSocket bob(relay_.port());
    bob.say_hello("bob", "b");
    bob.send_text(protocol::request::join_room("room"));
    // A read that brings nothing becomes an empty object, so the test fails on the comparison and
    // not on parsing.
    ASSERT_EQ(op_of(bob.read_text().value_or("{}")), "joined");
    alice.expect(RelayEventKind::PlayerEntered);
    bob.send_text(R"({"op":"spin_result","sector":6,"asker":2})");
    // The relay knows spin_result only as something it sends; coming from a client it is an
    // unknown operation, and alice must not see it.
    EXPECT_EQ(code_of(bob.read_text().value_or("{}")), "unknown_op");
    EXPECT_TRUE(alice.stays_without(RelayEventKind::SpinResult));
    // The members a spin does not have are ignored, as in every request.
    std::set<int> sectors;
    // If the relay took over the sector it is given, all forty results would be 6 and the set
    // would hold one value.
    for (int spin = 0; spin < 40; ++spin) {
        bob.send_text(R"({"op":"spin","sector":6})");
        const auto at_alice = alice.expect(RelayEventKind::SpinResult);
        const auto at_bob = nlohmann::json::parse(bob.read_text().value_or("{}"));
        EXPECT_EQ(at_bob.value("op", ""), "spin_result");
        // The fallback of -1 lies outside the sectors 0 to 11, so a result without a sector cannot
        // pass as equal.
        EXPECT_EQ(at_bob.value("sector", -1), at_alice.sector);
        sectors.insert(at_alice.sector);
    }
    // Forty fair draws of twelve sectors all on one sector: odds below 1e-42.
    EXPECT_GT(sectors.size(), 1U);
}

// A spin needs neither a second player nor an open room, so one who is left alone can still play
// on.
TEST_F(RelayRooms, a_player_alone_in_a_closed_room_still_gets_its_spins) {
    auto& alice = player("alice");
    alice.create_and_wait("room");
    alice.client().set_room_open(false);
    alice.client().request_spin();
    const auto spin = alice.expect(RelayEventKind::SpinResult);
    EXPECT_EQ(spin.actor, 1);
}

// These refusals come as plain errors and do not end the connection: after two of them alice still
// creates her room. In a room the rule turns round, and asking for another is refused.
TEST_F(RelayRooms, room_operations_out_of_a_room_are_refused_with_not_in_room) {
    auto& alice = player("alice");
    alice.client().request_spin();
    EXPECT_EQ(alice.expect(RelayEventKind::Error).code, "not_in_room");
    alice.client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    EXPECT_EQ(alice.expect(RelayEventKind::Error).code, "not_in_room");
    alice.create_and_wait("room");
    alice.client().join_random_room();
    EXPECT_EQ(alice.expect(RelayEventKind::Error).code, "already_in_room");
}

TEST(RelayApplications, players_of_another_app_version_do_not_meet) {
    RunningRelay relay;
    TestPlayer alice(relay.url(), "alice", "a");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    // The application is the same and only the version differs, which must be enough to keep bob
    // out of alice's open room.
    net::RelayClient other_version(net::RelayClientSettings{relay.url(), "wickspin", "2", 5s, 10s});
    other_version.connect("bob", "b");
    std::vector<RelayEvent> events;
    // A poll may bring nothing yet, so events are gathered until one is there. The same list is
    // used for the second wait, where the answer to the join is therefore at index 1.
    ASSERT_TRUE(eventually([&] {
        for (auto& e : other_version.poll()) events.push_back(e);
        return !events.empty();
    }));
    EXPECT_EQ(events[0].kind, RelayEventKind::ConnectedToMaster);
    other_version.join_random_room();
    ASSERT_TRUE(eventually([&] {
        for (auto& e : other_version.poll()) events.push_back(e);
        return events.size() > 1;
    }));
    EXPECT_EQ(events[1].kind, RelayEventKind::JoinRandomFailed);
}

// Bob stays behind so that the room lives on and alice can come back to it by name.
TEST(RelayInactivePlayers, without_a_time_to_live_becoming_inactive_is_leaving) {
    RunningRelay relay;
    TestPlayer alice(relay.url(), "alice", "id-alice");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    TestPlayer bob(relay.url(), "bob", "id-bob");
    bob.connect_and_wait();
    bob.join_random_and_wait();
    // Alice asks to leave as an inactive player, but with no time to live there is no place to
    // keep, and bob sees an ordinary leaving.
    alice.client().leave_room(true);
    EXPECT_FALSE(bob.expect(RelayEventKind::PlayerLeft).inactive);
    alice.client().join_room("room");
    alice.expect(RelayEventKind::JoinedRoom);
    // She had number 1 and bob has 2, so 3 shows that she came back as a new player and did not
    // take up her old place.
    EXPECT_EQ(alice.client().local_actor(), 3);
}

} // namespace
} // namespace wickspin::relay
