/*
 * Keeps the server statistics window: a sampling source, three history streams, two drawers that
 * paint them into boxes, and labels for start time, uptime, memory and connections. A one-second
 * timer calls refresh. refresh always samples and scrolls the graphs, but it touches the labels
 * only while the window is visible. A single hidden instance is made at start-up and opened
 * through the statistics opener.
 */
#include "gathex/app/workstat.h"

#include <QApplication>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "gathex/app/mainwindow.h"
#include "gathex/periodic/procmemory.h"
#include "gathex/periodic/regular.h"
#include "gathex/core/serverstate.h"

namespace {

// A paint box that hands its painting to a drawer.
class THistoryBox : public QWidget {
 public:
  // Keeps a reference to a drawer held by the window, which also owns the box; the box does not
  // own the drawer.
  THistoryBox(THistoryDrawer& drawer, QWidget* parent) : QWidget(parent), m_drawer(drawer) {
    setMinimumSize(256, 90);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    m_drawer.paint(p, width(), height());
  }

 private:
  THistoryDrawer& m_drawer;
};

QLabel* addRow(QGridLayout* grid, int row, const QString& caption, const QString& name) {
  grid->addWidget(new QLabel(caption), row, 0);
  auto* value = new QLabel;
  value->setObjectName(name);
  grid->addWidget(value, row, 1);
  return value;
}

}  // namespace

// Uptime is 0 when the start instant is invalid, and both memory figures stay 0 when the process
// memory cannot be read.
TWorkStatFigures ProcessWorkStatFigures() {
  TWorkStatFigures f;
  f.started = StartInstant();
  f.uptimeSeconds = f.started.isValid() ? f.started.secsTo(QDateTime::currentDateTime()) : 0;
  TProcessMemory m;
  if (ReadProcessMemory(&m)) {
    f.memoryMb = (m.workingSet + m.pagefile) / kMemoryMb;
    f.peakMemoryMb = (m.peakWorkingSet + m.peakPagefile) / kMemoryMb;
  }
  f.vistrel5 = Vistrel5Connections;
  f.objects = KnownObjectConnections;
  return f;
}

// An empty source falls back to ProcessWorkStatFigures. The drawers hold pointers to m_memory,
// m_connections and m_objects, which are declared before them and so are built first. The double
// drawer gets connections first (olive) and objects second (lime).
TWorkStat::TWorkStat(Source source, QWidget* parent)
    : QWidget(parent),
      m_source(source ? std::move(source) : Source(ProcessWorkStatFigures)),
      m_memoryDrawer(QStringLiteral("МБ"), {&m_memory}, {QColor(0, 255, 0)}),
      m_connectionDrawer(QStringLiteral("потоков"), m_connections, m_objects) {
  setObjectName(QStringLiteral("TWorkStat"));
  setWindowTitle(QStringLiteral("Статистика работы сервера"));
  // A tool window: showing it adds no button to the taskbar.
  setWindowFlag(Qt::Tool, true);
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget;
  tabs->addTab(page, QStringLiteral("Общая информация"));
  auto* layout = new QVBoxLayout(page);

  auto* timeBox = new QGroupBox(QStringLiteral("Время"));
  auto* timeGrid = new QGridLayout(timeBox);
  m_started = addRow(timeGrid, 0, QStringLiteral("Сервер запущен:"), QStringLiteral("lbStarted"));
  m_uptime = addRow(timeGrid, 1, QStringLiteral("Время работы:"), QStringLiteral("lbUptime"));
  layout->addWidget(timeBox);

  auto* memBox = new QGroupBox(QStringLiteral("Потребление памяти"));
  auto* memGrid = new QGridLayout(memBox);
  m_memoryBox = new THistoryBox(m_memoryDrawer, memBox);
  memGrid->addWidget(m_memoryBox, 0, 0, 1, 2);
  m_memoryText =
      addRow(memGrid, 1, QStringLiteral("Текущее / пиковое (МБ):"), QStringLiteral("lbMemory"));
  layout->addWidget(memBox);

  auto* conBox = new QGroupBox(QStringLiteral("Подключения Vistrel5"));
  auto* conGrid = new QGridLayout(conBox);
  m_connectionBox = new THistoryBox(m_connectionDrawer, conBox);
  conGrid->addWidget(m_connectionBox, 0, 0, 1, 2);
  m_connectionText =
      addRow(conGrid, 1, QStringLiteral("Активныe / всего"), QStringLiteral("lbConnections"));
  layout->addWidget(conBox);

  auto* queueBox = new QGroupBox(QStringLiteral("Очередь обновления объектов"));
  auto* queueLayout = new QVBoxLayout(queueBox);
  m_queue = new QProgressBar;
  m_queue->setValue(0);
  queueLayout->addWidget(m_queue);
  layout->addWidget(queueBox);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(tabs);

  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, &TWorkStat::refresh);
  m_timer.start();
}

void TWorkStat::refresh() {
  const TWorkStatFigures f = m_source();
  // Memory is cut to whole MB for the graph, so 153.8 becomes 153; the label keeps one decimal.
  m_memory.add(int(std::trunc(f.memoryMb)));
  m_connections.add(f.vistrel5);
  m_objects.add(f.objects);
  m_memoryDrawer.advance();
  m_connectionDrawer.advance();
  // Sampling and grid scrolling go on while the window is hidden, so the graphs already hold a
  // continuous history when it is opened.
  if (!isVisible()) return;
  m_started->setText(f.started.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
  m_uptime->setText(FormatUptime(f.uptimeSeconds));
  m_memoryText->setText(QString::asprintf("%.1f / %.1f", f.memoryMb, f.peakMemoryMb));
  m_connectionText->setText(QString::asprintf("%d / %d", f.objects, f.vistrel5));
  m_memoryBox->update();
  m_connectionBox->update();
}

QString TWorkStat::labelText(const QString& objectName) const {
  const QLabel* l = findChild<QLabel*>(objectName);
  // Empty when no label has that object name.
  return l ? l->text() : QString();
}

void RegisterWorkStatWindow() {
  // Skipped when the application object is not a QApplication, since no widget can be created
  // then.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;  // headless
  // The window has no parent. The QPointer lets the opener see null once aboutToQuit has deleted
  // the window.
  static QPointer<TWorkStat> window;
  window = new TWorkStat;
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, []() { delete window.data(); });
  SetStatisticsWindowOpener([]() {
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
  });
}
