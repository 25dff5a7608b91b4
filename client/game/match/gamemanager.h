#pragma once

namespace wickspin::game {

// An empty singleton, made on first use.
class Gamemanager {
public:
    static Gamemanager& Instance() {
        static Gamemanager instance;
        return instance;
    }
    Gamemanager(const Gamemanager&) = delete;
    Gamemanager& operator=(const Gamemanager&) = delete;

private:
    Gamemanager() = default;
};

} // namespace wickspin::game
