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
    m_began = m_locked && database.BeginTransaction();
}

ModelTransaction::~ModelTransaction()
{
    if (!m_database)
        return;
    // A commit that fails leaves the transaction open; the final release below ends it.
    if (m_began)
        (void)m_database->CommitTransaction();
    if (m_held)
        m_database->holdLock = false;
    if (m_locked)
        m_database->ReleaseDatabaseLock();
}
