// The names the peer's room and its load client agree on.
"use strict";
module.exports = { ROOM_NAME: "spin", SPIN_REQUEST: "spin", SPIN_RESULT: "spin_result" };
