#pragma once
// One transaction of the headline model's database for a scope: the lock is taken, a
// transaction begun (unless one is open already, which then stays the caller's), and at the
// end of the scope the transaction is committed and the lock given back. With a hold, the
// lock stays taken across every load inside, as the start-up loads need.

#include "engine/database/FeedDatabase.h"

class ModelTransaction final {
public:
    enum class Hold { No, Yes };
    explicit ModelTransaction(Hold hold = Hold::No);
    ~ModelTransaction();
    ModelTransaction(const ModelTransaction&) = delete;
    ModelTransaction& operator=(const ModelTransaction&) = delete;

private:
    CFeedDatabase* m_database = nullptr;
    bool m_locked = false;
    bool m_began = false;
    bool m_held = false;
};
