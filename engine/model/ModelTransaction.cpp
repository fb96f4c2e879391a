#include "engine/model/ModelTransaction.h"

#include "engine/model/HeadlineModel.h"

ModelTransaction::ModelTransaction(Hold hold)
{
    if (!g_pHeadlineModel)
        return;
    CFeedDatabase& database = g_pHeadlineModel->Database();
    if (!database.IsOpen() || database.InTransaction())
        return;
    if (!database.ConnectDatabase())
        return;
    m_database = &database;
    m_held = hold == Hold::Yes;
    if (m_held)
        database.holdLock = true;
    m_locked = database.AcquireDatabaseLock();
    m_lossesAtBegin = database.TransactionsEndedBySqlite();
    m_began = m_locked && database.BeginTransaction();
}

ModelTransaction::~ModelTransaction()
{
    if (!m_database)
        return;
    // Before the lock goes: its release would commit a transaction that is still open.
    RollBack();
    if (m_held)
        m_database->holdLock = false;
    if (m_locked)
        m_database->ReleaseDatabaseLock();
}

bool ModelTransaction::Commit()
{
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
