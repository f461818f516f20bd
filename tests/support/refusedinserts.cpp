/*
 * Adds a before-insert trigger that raises an error for matching rows, and drops it again through
 * allow or the destructor.
 */
#include "tests/support/refusedinserts.h"

#include "shared/db/dbconnection.h"

TRefusedInserts::TRefusedInserts(TDBConnection& conn, const QString& table, const QString& condition)
    : m_conn(conn), m_name(QStringLiteral("gx_refuse_%1").arg(table)) {
  // SQLSTATE 45000 is the user-defined error of SIGNAL. The trigger is named after the table, so a
  // second guard on the same table fails to create and reports ok() false.
  m_ok = m_conn.exec(QStringLiteral("create trigger %1 before insert on %2 for each row "
                                    "if %3 then signal sqlstate '45000' "
                                    "set message_text = 'insert refused by the test'; end if")
                         .arg(m_name, table, condition));
}

TRefusedInserts::~TRefusedInserts() { allow(); }

void TRefusedInserts::allow() {
  // The trigger is dropped only if it was created; m_ok is then cleared, so the destructor does
  // nothing after allow.
  if (m_ok) m_conn.exec(QStringLiteral("drop trigger if exists %1").arg(m_name));
  m_ok = false;
}
