#pragma once
#include <QVariant>

class TIterator;

// State of one zone point of a substation (a zone row's state, alarm_id and reset_id).
enum class TPointState { Unknown, Quiet, Alarm };

// In alarm when state = 1; with both ids present, when state <> 3 or when the reset is older
// than the alarm; with only the alarm id, when state = 3. A null state is not known.
TPointState PointStateOf(const QVariant& state, const QVariant& alarmId, const QVariant& resetId);
TPointState PointStateOf(const TIterator& it, const QString& stateColumn, const QString& alarmColumn,
                         const QString& resetColumn);
// The worse of two states of the same point (rows of one zone in several partitions).
TPointState WorsePointState(TPointState a, TPointState b);
