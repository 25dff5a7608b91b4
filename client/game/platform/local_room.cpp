/*
 * Plays the room service within one process, with a shared hub that owns the rooms and one client
 * object per device. The hub changes its rooms under its own mutex and never calls a client back
 * directly: it posts closures to the client's inbox, and the client runs them in order at its next
 * Pump. A client's visible state, its room name and player list, therefore lags behind the hub's
 * until it pumps. Callbacks run with neither lock held, so they may call the service again.
 */
#include "client/game/platform/local_room.h"

#include <algorithm>

namespace wickspin::game {

// --- hub ---

LocalRoomHub::Room* LocalRoomHub::RoomOf(const LocalMultiplayer& client) {
    // The search uses hub_room_, the hub's own record, and not room_name_, which changes only when
    // the client pumps. The result may be used only while the hub's mutex is held.
    const auto it = rooms_.find(client.hub_room_);
    return it == rooms_.end() ? nullptr : &it->second;
}

// The caller must hold the hub's mutex. Actor numbers start at 1 and only go up within a room: if
// 1 leaves while 2 stays, the next to join gets 3.
void LocalRoomHub::AddMember(Room& room, LocalMultiplayer& client) {
    client.self_.ActorNumber = room.next_actor++;
    client.hub_room_ = room.name;
    room.members.push_back(Member{&client, client.self_});
    // The list is copied, newcomer included, so each event shows the room as it was at this moment
    // even if it changes before the client pumps.
    std::vector<RoomPlayer> players;
    for (const auto& member : room.members) players.push_back(member.player);
    const RoomPlayer joined = client.self_;
    for (const auto& member : room.members) {
        if (member.client == &client) {
            member.client->Post([players, name = room.name](LocalMultiplayer& self) {
                self.room_name_ = name;
                self.players_ = players;
                if (self.callbacks_) self.callbacks_->OnJoinedRoom();
            });
        } else {
            member.client->Post([players, joined](LocalMultiplayer& self) {
                self.players_ = players;
                if (self.callbacks_) self.callbacks_->OnPlayerEnteredRoom(joined);
            });
        }
    }
    // Replayed after the joined event, so a handler registered in OnJoinedRoom still gets these
    // calls, in the order they were sent. A call with no handler is dropped.
    for (const auto& call : room.buffered) {
        client.Post([call](LocalMultiplayer& self) {
            if (const auto it = self.handlers_.find(call.method); it != self.handlers_.end()) it->second(call.arguments);
        });
    }
}

int LocalRoomHub::Join(LocalMultiplayer& client, const std::string& room_name, bool create, const RoomOptions& options) {
    std::lock_guard lock(mutex_);
    return JoinLocked(client, room_name, create, options);
}

// Needs the hub's mutex held; it is separate from Join so that JoinRandomOrCreate can search and
// create in one hold. Returns 0 or the reason for the refusal, and a room both closed and full
// counts as closed.
int LocalRoomHub::JoinLocked(LocalMultiplayer& client, const std::string& room_name, bool create, const RoomOptions& options) {
    auto it = rooms_.find(room_name);
    if (create) {
        if (it != rooms_.end()) return room_code::kNameTaken;
        it = rooms_.emplace(room_name, Room{room_name, options, {}, {}, 1}).first;
    } else if (it == rooms_.end()) {
        return room_code::kRoomNotFound;
    } else if (!it->second.options.IsOpen) {
        return room_code::kRoomClosed;
    } else if (static_cast<int>(it->second.members.size()) >= it->second.options.MaxPlayers) {
        return room_code::kRoomFull;
    }
    AddMember(it->second, client);
    return 0;
}

bool LocalRoomHub::JoinRandom(LocalMultiplayer& client) {
    std::lock_guard lock(mutex_);
    return JoinRandomLocked(client);
}

int LocalRoomHub::JoinRandomOrCreate(LocalMultiplayer& client, const std::string& room_name, const RoomOptions& options) {
    std::lock_guard lock(mutex_);
    // Search and creation happen under one lock. Of two clients who ask at once, the first makes a
    // room and the second finds it, if it is open and listed.
    if (JoinRandomLocked(client)) return 0;
    // Checked before the creation is announced, so a refused creation never reports OnCreatedRoom.
    // Posting that event ahead of the join puts it before OnJoinedRoom.
    if (rooms_.contains(room_name)) return room_code::kNameTaken;
    client.Post([](LocalMultiplayer& self) {
        if (self.callbacks_) self.callbacks_->OnCreatedRoom();
    });
    return JoinLocked(client, room_name, true, options);
}

bool LocalRoomHub::JoinRandomLocked(LocalMultiplayer& client) {
    for (auto& [name, room] : rooms_) {
        // Takes the first room that fits. Unlisted rooms are passed over here but can still be
        // joined by name.
        if (room.options.IsOpen && room.options.IsVisible && static_cast<int>(room.members.size()) < room.options.MaxPlayers) {
            AddMember(room, client);
            return true;
        }
    }
    return false;
}

// Does nothing for a client in no room, so the destructor and Disconnect can call it at any time.
// It also takes the client's pointer out of the room, without which the hub would post to a
// destroyed object.
void LocalRoomHub::Leave(LocalMultiplayer& client) {
    std::lock_guard lock(mutex_);
    Room* room = RoomOf(client);
    if (!room) return;
    // The first member is the master, so this has to be read before the leaver is erased.
    const bool was_master = !room->members.empty() && room->members.front().client == &client;
    const RoomPlayer left = client.self_;
    std::erase_if(room->members, [&](const Member& member) { return member.client == &client; });
    // What the leaver buffered goes with it.
    std::erase_if(room->buffered, [&](const BufferedCall& call) { return call.sender == left.ActorNumber; });
    client.hub_room_.clear();
    client.Post([](LocalMultiplayer& self) {
        self.room_name_.clear();
        self.players_.clear();
        if (self.callbacks_) self.callbacks_->OnLeftRoom();
    });
    // The room goes with its last member, which frees its name. The pointer is dead after that,
    // hence the return.
    if (room->members.empty()) {
        rooms_.erase(room->name);
        return;
    }
    std::vector<RoomPlayer> players;
    for (const auto& member : room->members) players.push_back(member.player);
    // The member who has been there longest takes over: when 1 leaves a room of 1, 2 and 3, the
    // master is 2. Clients hear of the departure first and of the new master second.
    const RoomPlayer master = players.front();
    for (const auto& member : room->members) {
        member.client->Post([players, left, master, was_master](LocalMultiplayer& self) {
            self.players_ = players;
            if (!self.callbacks_) return;
            self.callbacks_->OnPlayerLeftRoom(left);
            if (was_master) self.callbacks_->OnMasterClientSwitched(master);
        });
    }
}

void LocalRoomHub::Send(LocalMultiplayer& sender, const std::string& method, RpcTarget target,
                        const std::vector<int>& arguments) {
    std::lock_guard lock(mutex_);
    Room* room = RoomOf(sender);
    if (!room) return;
    // Kept for those who join later, until the sender leaves.
    if (target == RpcTarget::AllBuffered) room->buffered.push_back(BufferedCall{sender.self_.ActorNumber, method, arguments});
    // The sender is a member too and gets its own call through its inbox, not at once.
    for (const auto& member : room->members) {
        member.client->Post([method, arguments](LocalMultiplayer& self) {
            if (const auto it = self.handlers_.find(method); it != self.handlers_.end()) it->second(arguments);
        });
    }
}

void LocalRoomHub::Spawn(LocalMultiplayer& owner, const std::string& prefab) {
    std::lock_guard lock(mutex_);
    Room* room = RoomOf(owner);
    if (!room) return;
    const RoomPlayer player = owner.self_;
    // Reaches the members present now, the owner among them.
    for (const auto& member : room->members) {
        member.client->Post([prefab, player](LocalMultiplayer& self) {
            if (self.callbacks_) self.callbacks_->OnSpawned(prefab, player);
        });
    }
}

void LocalRoomHub::SetOpen(LocalMultiplayer& client, bool open) {
    std::lock_guard lock(mutex_);
    // Closing turns away new players only; the members stay.
    if (Room* room = RoomOf(client)) room->options.IsOpen = open;
}

// --- client ---

LocalMultiplayer::~LocalMultiplayer() { hub_->Leave(*this); }

void LocalMultiplayer::Post(std::function<void(LocalMultiplayer&)> apply) {
    // May be called from another device's thread, so the inbox has its own lock.
    std::lock_guard lock(inbox_mutex_);
    inbox_.push_back(Event{std::move(apply)});
    has_reports_.store(true, std::memory_order_release);
}

void LocalMultiplayer::Pump() {
    if (!HasReports()) return;
    std::vector<Event> events;
    {
        // The inbox is emptied and the flag cleared in one hold, so an event posted just
        // afterwards raises the flag again and is not missed.
        std::lock_guard lock(inbox_mutex_);
        events.swap(inbox_);
        has_reports_.store(false, std::memory_order_release);
    }
    // Run outside the lock because callbacks may post. What they post waits for the next Pump.
    for (auto& event : events) event.apply(*this);
}

void LocalMultiplayer::ConnectUsingSettings(const std::string& nickname, const std::string& user_id) {
    nickname_ = nickname;
    user_id_ = user_id;
    // Actor number 0 stands until a room assigns one. The client counts as connected only once the
    // posted event has run.
    self_ = RoomPlayer{0, nickname, user_id};
    Post([](LocalMultiplayer& self) {
        self.connected_ = true;
        if (self.callbacks_) self.callbacks_->OnConnectedToMaster();
    });
}

void LocalMultiplayer::JoinRandomRoom() {
    if (!hub_->JoinRandom(*this)) {
        Post([](LocalMultiplayer& self) {
            if (self.callbacks_) self.callbacks_->OnJoinRandomFailed(room_code::kNoRoom, std::string(kNoFreeRoomMessage));
        });
    }
}

void LocalMultiplayer::JoinRandomOrCreateRoom(const std::string& name, const RoomOptions& options) {
    if (hub_->JoinRandomOrCreate(*this, name, options) != 0) PostNameTaken();
}

void LocalMultiplayer::JoinRoom(const std::string& name) {
    // Success needs no report here, as the hub has already posted OnJoinedRoom.
    const int code = hub_->Join(*this, name, false, {});
    if (code == 0) return;
    Post([code](LocalMultiplayer& self) {
        if (!self.callbacks_) return;
        const char* message = code == room_code::kRoomNotFound ? "Game does not exist"
                              : code == room_code::kRoomClosed ? "Game closed"
                                                               : "Game full";
        self.callbacks_->OnJoinRoomFailed(code, message);
    });
}

void LocalMultiplayer::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (hub_->Join(*this, name, true, options) != 0) PostNameTaken();
}

void LocalMultiplayer::PostNameTaken() {
    Post([](LocalMultiplayer& self) {
        if (self.callbacks_)
            self.callbacks_->OnCreateRoomFailed(room_code::kNameTaken, "A game with the specified id already exist.");
    });
}

void LocalMultiplayer::LeaveRoom(bool /*become_inactive*/) {
    // Read before leaving. The extra connection report comes after OnLeftRoom and is skipped if
    // the client has disconnected by then.
    const bool was_in_a_room = InRoom();
    hub_->Leave(*this);
    // Back at the master server, which reports the connection again, as the relay does.
    if (was_in_a_room) {
        Post([](LocalMultiplayer& self) {
            if (self.callbacks_ && self.connected_) self.callbacks_->OnConnectedToMaster();
        });
    }
}

void LocalMultiplayer::Disconnect() {
    // Leaving first puts OnLeftRoom ahead of OnDisconnected.
    hub_->Leave(*this);
    Post([](LocalMultiplayer& self) {
        self.connected_ = false;
        if (self.callbacks_) self.callbacks_->OnDisconnected("DisconnectByClientLogic");
    });
}

void LocalMultiplayer::SetRoomOpen(bool open) { hub_->SetOpen(*this, open); }

void LocalMultiplayer::Instantiate(const std::string& prefab) { hub_->Spawn(*this, prefab); }

void LocalMultiplayer::Rpc(std::string_view method, RpcTarget target, std::vector<int> arguments) {
    hub_->Send(*this, std::string(method), target, arguments);
}

void LocalMultiplayer::RegisterRpc(std::string method, RpcHandler handler) {
    // Registering a method again replaces its earlier handler.
    handlers_.insert_or_assign(std::move(method), std::move(handler));
}

bool LocalMultiplayer::IsMasterClient() const {
    // Judged by the client's own player list, so a change of master shows only after the next
    // Pump.
    return !players_.empty() && players_.front().ActorNumber == self_.ActorNumber && InRoom();
}

} // namespace wickspin::game
