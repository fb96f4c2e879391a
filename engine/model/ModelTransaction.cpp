#include "engine/model/ModelTransaction.h"

#include "engine/model/HeadlineModel.h"

#include <cstdio>

ModelTransaction::ModelTransaction(Hold hold)
{
    if (!g_pHeadlineModel)
        return;
    CFeedDatabase& database = g_pHeadlineModel->Database();
    if (!database.IsOpen())
        return;
    m_database = &database;
    // Inside a scope that could not begin, this one is part of that failure.
    if (database.WritesRefusedOnThisThread()) {
        RefuseWrites();
        return;
    }
    if (database.InTransaction()) {
        m_database = nullptr;
        return;
    }
    if (!database.ConnectDatabase()) {
        RefuseWrites();
        return;
    }
    m_held = hold == Hold::Yes;
    if (m_held)
        database.holdLock = true;
    m_locked = database.AcquireDatabaseLock();
    m_lossesAtBegin = database.TransactionsEndedBySqlite();
    m_began = m_locked && database.BeginTransaction();
    if (!m_began)
        RefuseWrites();
}

ModelTransaction::~ModelTransaction()
{
    if (!m_database)
        return;
    // Before the lock goes: its release would commit a transaction that is still open.
    RollBack();
    if (m_refused)
        m_database->AllowWritesOnThisThread();
    if (m_held)
        m_database->holdLock = false;
    if (m_locked)
        m_database->ReleaseDatabaseLock();
}

void ModelTransaction::RefuseWrites()
{
    m_refused = true;
    m_database->RefuseWritesOnThisThread();
}

bool ModelTransaction::Commit()
{
    if (m_refused) {
        std::fprintf(stderr, "Lumenfeed: the transaction could not begin; nothing of it was written\n");
        return false;
    }
    if (!m_began)
        return true;
    // A transaction that SQLite ended by itself took the scope's writes with it; committing
    // now would commit nothing and pass for success.
    const bool lost = m_database->TransactionsEndedBySqlite() != m_lossesAtBegin;
    if (!lost && m_database->CommitTransaction()) {
        m_began = false;
        return true;
    }
    m_database->ReportFailedCommit();
    RollBack();
    return false;
}

void ModelTransaction::RollBack()
{
    if (!m_began)
        return;
    m_began = false;
    if (m_database->InTransaction())
        (void)m_database->RollbackTransaction();
}

void RebuildChangedViews(ChangedViews& views)
{
    CFeedDatabase* database = ProcessDatabase();
    if (!database || !views.Any())
        return;
    ModelTransaction transaction;
    if (views.items)
        database->RebuildWhatsNewView();
    if (views.audio)
        database->RebuildAudioView();
    if (views.extended)
        database->RebuildExtendedView();
    if (transaction.Commit())
        views = ChangedViews {};
}
