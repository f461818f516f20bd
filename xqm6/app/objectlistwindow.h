#pragma once
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "xqm6/feedui/feedcontext.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TDefGrid;
class Tform_obj;

// "Охраняемые объекты" (clients, substations): the list of guarded objects with add (number
// proposed), copy card, copy owners, delete with the whole history, search, and editable cards.
// Created once and hidden on close; opening it again re-reads the list.
class Tform_object : public QMainWindow {
  Q_OBJECT
 public:
  explicit Tform_object(QWidget* parent = nullptr);
  ~Tform_object() override;

  bool fill();
  TDefGrid* grid() const { return m_grid; }
  int currentObjectId() const;
  bool selectObject(int id);

  // The commands; `ask` = put the questions to the operator (dialogs included).
  bool addObject();                 // the number dialog
  bool createObject(int id);        // after the dialog
  bool copyCard();                  // the number dialog
  bool copyCardTo(int newId);
  bool copyOwners();                // the owners dialog
  bool deleteObject(bool ask = true);
  Tform_obj* openCard();
  bool refresh();
  bool post();
  void showSearch();
  bool search(int kind, const QString& text);
  QTableWidget* searchResults() const { return m_results; }

  // Questions and messages (tests answer and collect them).
  std::function<bool(const QString&)> ask;
  std::function<void(QMessageBox::Icon, const QString&)> message;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QString word(const QString& objects, const QString& clients, const QString& substations) const;
  void updateButtons();
  void fail(const QString& error);
  void say(QMessageBox::Icon icon, const QString& text);
  bool confirm(const QString& text, QMessageBox::Icon icon = QMessageBox::Question);

  TFeedContext m_ctx;
  TDefGrid* m_grid;
  QTabWidget* m_tabs;
  QWidget* m_searchPanel;
  QComboBox* m_searchKind;
  QLineEdit* m_searchText;
  QTableWidget* m_results;
  QAction* m_delete = nullptr;
  QAction* m_details = nullptr;
  bool m_stateRestored = false;
};

// The card-window context of the console's session (user, mode, colours, boxes).
TFeedContext ConsoleCardContext(QWidget* errorParent);
