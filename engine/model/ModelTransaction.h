#pragma once
// One transaction of the headline model's database for a scope: the lock is taken and a
// transaction begun in the constructor, and only an explicit Commit keeps what the scope
// wrote. A scope left without Commit (an early return, a failure) rolls its writes back, so
// nothing half-written is ever stored; a scope that only reads needs no Commit, as giving back
// a read loses nothing. With a hold, the lock stays taken across every load inside, as the
// start-up loads need.
//
// A transaction that is already open (an outer scope's, or the one a download run keeps for
// its whole run on its worker thread) stays its owner's: the scope's writes become part of it,
// Commit commits nothing and succeeds, and leaving without Commit undoes nothing. The owner
// sees those writes as its own and keeps or loses them with the rest of its transaction; undoing
// them alone would need a savepoint, which would also take back what the owner's thread wrote
// meanwhile.
//
// A scope whose transaction could not begin (the connection failed, the other program kept the
// lock, SQLite refused the begin) writes nothing: each of its writes fails on its own thread,
// also inside scopes nested in it, and Commit says the failure. Its writes would otherwise each
// take the lock and store themselves one by one, half of what the scope meant.

#include "engine/database/FeedDatabase.h"

class ModelTransaction final {
public:
    enum class Hold { No, Yes };
    explicit ModelTransaction(Hold hold = Hold::No);
    // Rolls back a transaction that the scope began and did not commit, then gives the lock back.
    ~ModelTransaction();
    ModelTransaction(const ModelTransaction&) = delete;
    ModelTransaction& operator=(const ModelTransaction&) = delete;

    // True when the scope's transaction was committed, or when the scope needed none of its
    // own (no database open, or a transaction already open). False when the transaction could
    // not begin, when the commit failed (another client of the file kept it locked past the
    // busy time-out, a full disk) or SQLite had already ended the transaction by itself:
    // nothing of the scope is stored. Each failure is logged.
    [[nodiscard]] bool Commit();

private:
    void RollBack();
    void RefuseWrites();

    CFeedDatabase* m_database = nullptr;
    bool m_locked = false;
    bool m_began = false;
    bool m_held = false;
    bool m_refused = false;
    unsigned m_lossesAtBegin = 0;
};

// The built-in views that download runs changed and that are still to be rebuilt.
struct ChangedViews {
    bool items = false;      // What's New
    bool audio = false;      // Audio Data
    bool extended = false;   // Extended Data

    bool Any() const { return items || audio || extended; }
    void Add(bool itemsChanged, bool audioChanged, bool extendedChanged)
    {
        items = items || itemsChanged;
        audio = audio || audioChanged;
        extended = extended || extendedChanged;
    }
};

// Rebuilds the changed views in one transaction of the model's database and, once that is
// committed, clears them. A transaction that did not commit leaves the views as they were
// stored and keeps them marked, so that the end of the next run rebuilds them again.
void RebuildChangedViews(ChangedViews& views);
