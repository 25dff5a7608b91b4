#pragma once
// The room directory's Lua scripts. Each runs atomically in Redis, so two nodes that claim the
// last seat of a room, or a room name, at the same moment cannot both get it.
//
// Keys, under the prefix P (ARGV[1] of every script):
//   P node:URL        the node's presence: its public URL, expiring after the presence time-to-live
//   P nodes           set of the nodes that announced themselves (the sweep's list)
//   P node_rooms:URL  set of the room names a node holds
//   P room:NAME       hash: node, app, lobby ("random" or "stage"), visible, open (0/1), players
//                     (seats taken on the node, inactive players included), max, seq
//   P seats:NAME      sorted set of the seats held for players sent to the room's node: seat id
//                     scored by its expiry (milliseconds of Redis time)
//   P joinable:APP    sorted set of the open visible rooms of one app version, oldest first
//   P room_seq        the creation counter

#include <string_view>

namespace wickspin::relay::cluster::scripts {

// Shared by every script: what a room is, whether its node lives, dropping it.
inline constexpr std::string_view common = R"lua(
local P = ARGV[1]
local function now_ms()
  local t = redis.call('TIME')
  return tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
end
local function room_key(name) return P .. 'room:' .. name end
local function drop_room(name)
  local room = room_key(name)
  local fields = redis.call('HMGET', room, 'node', 'app')
  if fields[2] then redis.call('ZREM', P .. 'joinable:' .. fields[2], name) end
  if fields[1] then redis.call('SREM', P .. 'node_rooms:' .. fields[1], name) end
  redis.call('DEL', room, P .. 'seats:' .. name)
end
-- The node of a room whose node is alive; a room of a dead node is dropped on sight.
local function live_node(name)
  local node = redis.call('HGET', room_key(name), 'node')
  if not node then return nil end
  if redis.call('EXISTS', P .. 'node:' .. node) == 0 then
    drop_room(name)
    return nil
  end
  return node
end
local function seats_taken(name, now)
  local seats = P .. 'seats:' .. name
  redis.call('ZREMRANGEBYSCORE', seats, '-inf', now)
  return tonumber(redis.call('HGET', room_key(name), 'players') or '0') + redis.call('ZCARD', seats)
end
-- Lists the room for random matchmaking when it is open, visible and has a free seat.
local function refresh_joinable(name, now)
  local room = room_key(name)
  local f = redis.call('HMGET', room, 'app', 'visible', 'open', 'max', 'seq')
  if not f[1] then return end
  if f[2] == '1' and f[3] == '1' and seats_taken(name, now) < tonumber(f[4]) then
    redis.call('ZADD', P .. 'joinable:' .. f[1], tonumber(f[5]), name)
  elseif redis.call('ZCARD', P .. 'seats:' .. name) == 0 or f[3] ~= '1' then
    redis.call('ZREM', P .. 'joinable:' .. f[1], name)
  end
end
-- Writes a room of `node` whole and lists it where it belongs; the caller settled the name is its own.
local function record_room(name, node, app, visible, open, players, max, seq)
  local lobby = 'stage'
  if visible == '1' then lobby = 'random' end
  redis.call('DEL', room_key(name))
  redis.call('HSET', room_key(name), 'node', node, 'app', app, 'lobby', lobby, 'visible', visible,
    'open', open, 'players', tonumber(players), 'max', tonumber(max), 'seq', tonumber(seq))
  redis.call('SADD', P .. 'node_rooms:' .. node, name)
  refresh_joinable(name, now_ms())
end
-- A player sits down in a seat of a room on its own node.
local function sit(name, now)
  redis.call('HINCRBY', room_key(name), 'players', 1)
  refresh_joinable(name, now)
end
-- A free seat of the oldest open visible room of app version `app`: on `node` a seat of its own,
-- elsewhere a seat held for the player on its way there. {'ok', name, node}, or nil.
local function claim_oldest(app, node, seat, seat_ttl)
  local now = now_ms()
  local joinable = P .. 'joinable:' .. app
  for _, name in ipairs(redis.call('ZRANGE', joinable, 0, 63)) do
    local holder = live_node(name)
    if not holder then
      redis.call('ZREM', joinable, name)
    else
      local f = redis.call('HMGET', room_key(name), 'open', 'max')
      if f[1] == '1' and seats_taken(name, now) < tonumber(f[2]) then
        if holder == node then
          sit(name, now)
        else
          redis.call('ZADD', P .. 'seats:' .. name, now + tonumber(seat_ttl), seat)
          refresh_joinable(name, now)
        end
        return {'ok', name, holder}
      end
      refresh_joinable(name, now)
    end
  end
  return nil
end
-- A new room `name` on `node` with its creator seated, unless a live node holds that name.
local function create_room(name, node, app, visible, open, max)
  if live_node(name) then return false end
  redis.call('DEL', P .. 'seats:' .. name)
  record_room(name, node, app, visible, open, 1, max, redis.call('INCR', P .. 'room_seq'))
  return true
end
)lua";

// ARGV: P, node, url, ttl ms. Renews the node's presence; answers 1 when it had lapsed.
inline constexpr std::string_view announce = R"lua(
local key = P .. 'node:' .. ARGV[2]
local lapsed = redis.call('EXISTS', key) == 0
redis.call('SET', key, ARGV[3], 'PX', tonumber(ARGV[4]))
redis.call('SADD', P .. 'nodes', ARGV[2])
if lapsed then return 1 end
return 0
)lua";

// ARGV: P, node. Drops every room the node holds (a node starting clean, or stopping).
inline constexpr std::string_view reset_node = R"lua(
local node = ARGV[2]
local names = redis.call('SMEMBERS', P .. 'node_rooms:' .. node)
for _, name in ipairs(names) do
  if redis.call('HGET', room_key(name), 'node') == node then drop_room(name) end
end
redis.call('DEL', P .. 'node_rooms:' .. node)
return #names
)lua";

// ARGV: P. Forgets the nodes whose presence expired, with their rooms; answers the rooms dropped.
inline constexpr std::string_view sweep = R"lua(
local dropped = 0
for _, node in ipairs(redis.call('SMEMBERS', P .. 'nodes')) do
  if redis.call('EXISTS', P .. 'node:' .. node) == 0 then
    for _, name in ipairs(redis.call('SMEMBERS', P .. 'node_rooms:' .. node)) do
      if redis.call('HGET', room_key(name), 'node') == node then
        drop_room(name)
        dropped = dropped + 1
      end
    end
    redis.call('DEL', P .. 'node_rooms:' .. node)
    redis.call('SREM', P .. 'nodes', node)
  end
end
return dropped
)lua";

// ARGV: P, name, node, app, visible, open, max. Answers {'ok'} or {'name_in_use'}.
inline constexpr std::string_view create = R"lua(
if create_room(ARGV[2], ARGV[3], ARGV[4], ARGV[5], ARGV[6], ARGV[7]) then return {'ok'} end
return {'name_in_use'}
)lua";

// ARGV: P, name, node, app, visible, open, players, max. Puts a room the node still holds back in
// the directory as it is now, after the directory lost it (the node's presence lapsed and a sweep
// dropped its rooms, or Redis restarted empty). A room the directory still has for this node keeps
// its place in the random order and the seats held for players on their way. Answers {'ok'}, or
// {'name_in_use', node} when another live node took the name meanwhile.
inline constexpr std::string_view republish = R"lua(
local name = ARGV[2]
local holder = live_node(name)
if holder and holder ~= ARGV[3] then return {'name_in_use', holder} end
local seq = nil
if holder then
  seq = redis.call('HGET', room_key(name), 'seq')
else
  redis.call('DEL', P .. 'seats:' .. name)
  seq = redis.call('INCR', P .. 'room_seq')
end
record_room(name, ARGV[3], ARGV[4], ARGV[5], ARGV[6], ARGV[7], ARGV[8], seq)
return {'ok'}
)lua";

// ARGV: P, app, node, seat id, seat ttl ms. Takes a free seat of the oldest open visible room of
// the app version: on this node a seat of its own, elsewhere a seat held for the player on its way
// there. Answers {'ok', name, node} or {'none'}.
inline constexpr std::string_view claim_random = R"lua(
return claim_oldest(ARGV[2], ARGV[3], ARGV[4], ARGV[5]) or {'none'}
)lua";

// ARGV: P, app, node, seat id, seat ttl ms, name, visible, open, max. As claim_random, or else, in
// the same step, the room `name` made on this node with its creator seated (as create), so that two
// players who look at the same moment on any nodes meet. Answers {'ok', name, node}, {'created'} or
// {'name_in_use'}.
inline constexpr std::string_view claim_random_or_create = R"lua(
local claimed = claim_oldest(ARGV[2], ARGV[3], ARGV[4], ARGV[5])
if claimed then return claimed end
if create_room(ARGV[6], ARGV[3], ARGV[2], ARGV[7], ARGV[8], ARGV[9]) then return {'created'} end
return {'name_in_use'}
)lua";

// ARGV: P, name, node, seat id. The player a seat was held for arrived at the room's node.
// Answers {'ok'}, {'room_not_found'} or {'no_seat'} (unknown or expired).
inline constexpr std::string_view take_seat = R"lua(
local name = ARGV[2]
if live_node(name) ~= ARGV[3] then return {'room_not_found'} end
local now = now_ms()
local seats = P .. 'seats:' .. name
local expiry = redis.call('ZSCORE', seats, ARGV[4])
if not expiry then return {'no_seat'} end
redis.call('ZREM', seats, ARGV[4])
if tonumber(expiry) < now then return {'no_seat'} end
sit(name, now)
return {'ok'}
)lua";

// ARGV: P, name, node, app. A join by name: a seat when the room is on this node, else where it
// is. Answers {'ok'}, {'elsewhere', node}, {'room_not_found'}, {'room_closed'} or {'room_full'}.
inline constexpr std::string_view claim_named = R"lua(
local name = ARGV[2]
local node = live_node(name)
if not node then return {'room_not_found'} end
local f = redis.call('HMGET', room_key(name), 'app', 'open', 'max')
if f[1] ~= ARGV[4] then return {'room_not_found'} end
if node ~= ARGV[3] then return {'elsewhere', node} end
if f[2] ~= '1' then return {'room_closed'} end
local now = now_ms()
if seats_taken(name, now) >= tonumber(f[3]) then return {'room_full'} end
sit(name, now)
return {'ok'}
)lua";

// ARGV: P, name, node. A player of a room on this node left for good.
inline constexpr std::string_view release_seat = R"lua(
local name = ARGV[2]
if redis.call('HGET', room_key(name), 'node') ~= ARGV[3] then return 0 end
if redis.call('HINCRBY', room_key(name), 'players', -1) < 0 then redis.call('HSET', room_key(name), 'players', 0) end
refresh_joinable(name, now_ms())
return 1
)lua";

// ARGV: P, name, node, open (0/1).
inline constexpr std::string_view set_open = R"lua(
local name = ARGV[2]
if redis.call('HGET', room_key(name), 'node') ~= ARGV[3] then return 0 end
redis.call('HSET', room_key(name), 'open', ARGV[4])
refresh_joinable(name, now_ms())
return 1
)lua";

// ARGV: P, name, node. The room's last player is gone.
inline constexpr std::string_view remove_room = R"lua(
if redis.call('HGET', room_key(ARGV[2]), 'node') ~= ARGV[3] then return 0 end
drop_room(ARGV[2])
return 1
)lua";

} // namespace wickspin::relay::cluster::scripts
