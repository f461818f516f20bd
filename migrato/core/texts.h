/*
 * Holds the program's user-facing wording as constants in one namespace, so the window and the log
 * share one spelling. Being inline, each constant is a single object however many files include
 * this header. Most texts are Russian, while the metadata-list lines are in English.
 */
#pragma once
#include <QString>

// The copier's own words: captions, actions and messages as the window and the log show them.
namespace migrato_text {

// Two box captions, then a prefix ending in a colon and a space so an action can follow it
// directly.
inline const QString kErrorTitle = QStringLiteral("Ошибка");
inline const QString kAttentionTitle = QStringLiteral("Внимание");
inline const QString kActionPrefix = QStringLiteral("Текущее действие: ");

// Actions.
inline const QString kNotStarted = QStringLiteral("не запущено");
// Lower-case phrases that read after kActionPrefix. kCopyingTable ends in a space for a table
// name, and kOf has a space on each side so it sits between two numbers.
inline const QString kConnecting = QStringLiteral("соединение с базами данных");
inline const QString kCopyingStructure = QStringLiteral("копирование структуры базы данных");
inline const QString kUserCommands = QStringLiteral("выполнение пользовательских команд");
inline const QString kCopyingTable = QStringLiteral("копирование таблицы ");
inline const QString kCompletingStructure = QStringLiteral("дополнение структуры базы данных");
inline const QString kOf = QStringLiteral(" из ");
inline const QString kDone = QStringLiteral("выполнено");
inline const QString kStopped = QStringLiteral("остановлено");

// Field checks.
inline const QString kNoFbDatabase = QStringLiteral("Не введен путь к базе данных FireBird");
inline const QString kNoFbUser = QStringLiteral("Не введено имя пользователя FireBird");
inline const QString kNoMyDatabase = QStringLiteral("Не введено имя базы данных MySQL");
inline const QString kNoMyUser = QStringLiteral("Не введено имя пользователя MySQL");

// Start.
inline const QString kFbConnectFailed = QStringLiteral("Не удалось подключиться к базе данных FireBird");
inline const QString kMyConnectFailed = QStringLiteral("Не удалось подключиться к серверу MySQL");
inline const QString kAskOverwrite = QStringLiteral("Такая база данных уже есть. Перезаписать?");
inline const QString kMyCreateFailed = QStringLiteral("Не удалось создать базу данных MySQL");
inline const QString kMyDropFailed = QStringLiteral("Не удалось удалить старую базу данных MySQL");
inline const QString kScriptFailed = QStringLiteral("Ошибка при выполнении скрипта");

// Metadata lists: the first line of a list that could not be read.
inline const QString kReadFailed = QStringLiteral("Error reading data from database");
inline const QString kGeneratorsFailed = QStringLiteral("Error reading generators list");
inline const QString kTablesFailed = QStringLiteral("Error reading tables list");
inline const QString kPrimaryKeysFailed = QStringLiteral("Error reading PRIMARY KEY list");
inline const QString kFieldsFailed = QStringLiteral("Error reading fields list");

// Table copy.
inline const QString kCountFailed = QStringLiteral("Не удалось считать количество записей в ");
// Each ends in a space, so the table's name can be appended.
inline const QString kReadTableFailed = QStringLiteral("Не удалось считать данные из таблицы ");
inline const QString kWriteTableFailed = QStringLiteral("Не удалось записать в базу MySQL таблицу ");

}  // namespace migrato_text
