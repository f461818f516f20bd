#pragma once
#include <QString>

class TDBConnection;

// Where a client alarm stands in the three-step call procedure.
enum class TCallStage { Call, AlarmCall, Result, ResetAll };

struct TCallState {
  int callType = 0, alarmType = 0, alarm02 = 0, alarmResult = 0;
  QString comment1, comment2, comment3, xuser;
  TCallStage stage = TCallStage::Call;
  // The alarm is another operator's when it has an owner other than this (non-admin) user.
  bool lockedFor(const QString& login, bool admin) const {
    return !admin && !xuser.isEmpty() && xuser.compare(login, Qt::CaseInsensitive) != 0;
  }
};

bool ReadCallState(TDBConnection& conn, qint64 sgnId, TCallState* state);

// The three step statements; each stamps its time and the operator.
bool StoreCallStep(TDBConnection& conn, qint64 sgnId, int callType, const QString& comment,
                   const QString& login);
bool StoreAlarmCallStep(TDBConnection& conn, qint64 sgnId, int alarmType, int alarm02,
                        const QString& comment, const QString& login);
bool StoreResultStep(TDBConnection& conn, qint64 sgnId, int result, const QString& comment,
                     const QString& login);

// Checks a step button makes on the selected row; empty when the step may go on.
QString CheckStepTarget(qint64 id, int idShow, int idPr);
