/*
 * Checks CorrectSimNumbers, which fills each card's s17 number from the newest phone found in that
 * object's sgn and arc rows. A card with no valid number takes the phone without a question. A
 * card holding a different number is put to the ask callback. The progress callback reports each
 * stage, and returning false stops the run. SetUp rebuilds the database for every test, and the
 * table test also calls it again for each case, so every case starts from the same rows.
 */
#include <gtest/gtest.h>

#include "tabulon/core/simcorrection.h"
#include "tests/support/testdb.h"

namespace {

class SimDb : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<TestDatabase>(QStringLiteral("tabsim"));
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    // Cards: 1 no number text, 2 empty, 3 a different number, 4 the same number, 5 a different one,
    // 6 "?" whose latest phone has a blank, 7 a number but no events.
    ASSERT_TRUE(db->conn().exec(QStringLiteral(
        "insert into obj (id, obj, s17) values (1, 'a', 'нет номера'), (2, 'b', ''), (3, 'c', '+79000000003'),"
        " (4, 'd', '+79000000004'), (5, 'e', '+70000000000'), (6, 'f', '?'), (7, 'g', '+71111111111')")));
    ASSERT_TRUE(db->conn().exec(QStringLiteral(
        "insert into sgn (id_obj, sdate, phone) values"
        " (1, '2024-01-02 00:00:00', '+79100000001'), (1, '2024-01-01 00:00:00', '+79999999999'),"
        " (2, '2024-01-01 00:00:00', '+79100000002'), (3, '2024-01-01 00:00:00', '+79100000003'),"
        " (4, '2024-01-01 00:00:00', '+79000000004'), (6, '2024-01-03 00:00:00', '+7 910 000 0006'),"
        " (6, '2024-01-01 00:00:00', '+79100000006'), (9999, '2024-01-01 00:00:00', '+79100009999')")));
    ASSERT_TRUE(db->conn().exec(QStringLiteral(
        "insert into arc (id_obj, sdate, phone) values (5, '2024-01-05 00:00:00', '+79100000005'),"
        " (5, '2024-01-04 00:00:00', '+79200000005'), (2, '2023-12-01 00:00:00', '+79300000002')")));
  }
  // Returns "(no row)" when the object is missing and "(null)" when s17 is SQL null, so null can
  // be told apart from an empty string.
  QString card(int id) {
    TIterator it = db->conn().select(QStringLiteral("select s17 from obj where id = :id"), {{QStringLiteral("id"), id}});
    if (!it.next()) return QStringLiteral("(no row)");
    return it.isNull(QStringLiteral("s17")) ? QStringLiteral("(null)") : it.getString(QStringLiteral("s17"));
  }
  std::unique_ptr<TestDatabase> db;
};

TEST_F(SimDb, AnswersDecideDifferingCards) {
  struct Case {
    const char* name;
    // Object 4 is never asked about because its card already equals its newest phone.
    QList<TSimAnswer> answers;  // in the order the questions come (objects 3, then 5)
    const char* card3;
    const char* card5;
    int replaced, skipped, asked;
  };
  // The counts follow the answers. "yes, no" replaces cards 1, 2 and 3 and skips 5. "no, yes"
  // replaces 1, 2 and 5 and skips 3. YesToAll is asked once, for 3, and then also replaces 5 with
  // no question, giving 4 replaced. Card 6 is in none of these counts.
  const Case cases[] = {
      {"yes, no", {TSimAnswer::Yes, TSimAnswer::No}, "+79100000003", "+70000000000", 3, 1, 2},
      {"no, yes", {TSimAnswer::No, TSimAnswer::Yes}, "+79000000003", "+79100000005", 3, 1, 2},
      {"yes to all asks once", {TSimAnswer::YesToAll}, "+79100000003", "+79100000005", 4, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the database so that one case's changes do not leak into the next. Resetting the
    // unique_ptr destroys the previous database.
    SetUp();
    QList<TSimAnswer> answers = c.answers;
    QList<int> asked;
    QStringList steps;
    TSimCallbacks cb;
    // Answers are used in question order. Once they run out, every further question is answered
    // No.
    cb.ask = [&](int id, const QString&, const QString&) {
      asked << id;
      return answers.isEmpty() ? TSimAnswer::No : answers.takeFirst();
    };
    // Keeps each stage text once, however often it is repeated in a row, and returns true so the
    // run continues.
    cb.progress = [&](const QString& text, int, int) {
      if (steps.isEmpty() || steps.last() != text) steps << text;
      return true;
    };
    TSimOutcome o;
    const TResult r = CorrectSimNumbers(db->conn(), cb, &o);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(steps, QStringList({"Подготовка данных...", "Корректировка номеров SIM карт"}));
    EXPECT_EQ(asked.size(), c.asked);
    EXPECT_EQ(asked.first(), 3);
    EXPECT_EQ(o.replaced, c.replaced);
    EXPECT_EQ(o.skipped, c.skipped);
    // No question for cards without a number: "нет номера" and "" take the latest phone.
    EXPECT_EQ(card(1), "+79100000001");
    // Card 2 takes the sgn phone of 2024-01-01 over the older arc phone. Card 1 likewise takes its
    // newer sgn row.
    EXPECT_EQ(card(2), "+79100000002");
    EXPECT_EQ(card(3), QString::fromUtf8(c.card3));
    EXPECT_EQ(card(4), "+79000000004");
    // Card 5 has only arc rows, and the newest one (2024-01-05) is offered.
    EXPECT_EQ(card(5), QString::fromUtf8(c.card5));
    // The latest phone of 6 has blanks: not taken, and "?" became null.
    EXPECT_EQ(card(6), "(null)");
    EXPECT_EQ(card(7), "+71111111111");
    EXPECT_EQ(card(9999), "(null)");
  }
}

TEST_F(SimDb, MessagesAndAbort) {
  // The argument is {replaced, skipped}. Zero replaced gives the "not needed" text, and otherwise
  // only the replaced count is reported, with CRLF line breaks.
  EXPECT_EQ(SimCorrectionMessage({0, 0}), "Корректировка номеров SIM карт не требуется.");
  EXPECT_EQ(SimCorrectionMessage({2, 1}),
            "Корректировка номеров SIM карт успешно завершена.\r\n\r\nВсего скорректировано номеров: 2.");
  EXPECT_EQ(SimQuestionText(5, QStringLiteral("+7000"), QStringLiteral("+7100")),
            "Заменить номер в карточке на найденный номер?\r\n\r\nОбъект: 5\r\nНомер в карточке: +7000\r\nНайденный номер: +7100\r\n");
  TSimCallbacks cb;
  // Stopping at the second stage fails the run before any question, so ask is left unset and card
  // 3 keeps its number.
  cb.progress = [](const QString& text, int, int) { return text != QStringLiteral("Корректировка номеров SIM карт"); };
  TSimOutcome o;
  const TResult r = CorrectSimNumbers(db->conn(), cb, &o);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(card(3), "+79000000003");
  // A SIM phone is "+" followed by at least one digit and nothing else. Blanks, dashes, letters or
  // a leading space reject it, which is why card 6's newest phone is not taken.
  for (const char* p : {"+79", "+1"}) EXPECT_TRUE(IsSimPhone(QLatin1String(p)));
  for (const char* p : {"+", "79", "+7 9", "+7-9", "+79a", " +79"}) EXPECT_FALSE(IsSimPhone(QLatin1String(p)));
}

}  // namespace
