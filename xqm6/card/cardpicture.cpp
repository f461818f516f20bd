/*
 * Shows the image whose file path the object row keeps in s35, scaled into a fixed 400 by 220
 * frame, with a label laid over the frame whenever no image is shown. load() reads the stored
 * path, choose() reads a new file and writes its absolute path to the row, and clear() nulls the
 * column. Only the path is stored in the row; the image itself is read from that file each time.
 * setReadOnly() only hides the two buttons and leaves the shown picture alone.
 */
#include "xqm6/card/cardpicture.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "xqm6/card/objectrow.h"

namespace {
// Images are scaled up or down to fit this frame while keeping their aspect ratio.
constexpr int kWidth = 400;
constexpr int kHeight = 220;
}

TCardPicture::TCardPicture(const TCardContext* ctx, TObjectRow* row, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_row(row) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // In object mode (socMode 0) the caption and the missing text name a driving map; in the other
  // modes they name a photo.
  auto* caption = new QLabel(ctx->socMode == 0 ? QStringLiteral("Карта проезда") : QStringLiteral("Фотография"), this);
  m_image = new QLabel(this);
  m_image->setObjectName(QStringLiteral("imgPicture"));
  m_image->setFixedSize(kWidth, kHeight);
  m_image->setAlignment(Qt::AlignCenter);
  m_image->setFrameShape(QFrame::StyledPanel);
  // The missing label is a child of the image frame with the frame's full size, so it covers the
  // frame until it is hidden.
  m_missing = new QLabel(ctx->socMode == 0 ? QStringLiteral("Карта проезда отсутствует") : QStringLiteral("Фотография отсутствует"),
                         m_image);
  m_missing->setObjectName(QStringLiteral("lbNoPicture"));
  m_missing->setAlignment(Qt::AlignCenter);
  m_missing->setGeometry(0, 0, kWidth, kHeight);
  m_load = new QPushButton(QStringLiteral("Загрузить"), this);
  m_load->setObjectName(QStringLiteral("btnLoadPicture"));
  m_clear = new QPushButton(QStringLiteral("Очистить"), this);
  m_clear->setObjectName(QStringLiteral("btnClearPicture"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_load);
  buttons->addWidget(m_clear);
  buttons->addWidget(new QLabel(QStringLiteral("Рекомендуемый размер изображения: 400x220"), this));
  buttons->addStretch();
  l->addWidget(caption);
  l->addWidget(m_image);
  l->addLayout(buttons);
  connect(m_load, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Загрузить"), QString(),
                                                      QStringLiteral("Файлы изображений (bmp, jpg, png) (*.bmp *.jpg *.png)"));
    // A cancelled dialog returns an empty path and leaves the row and picture alone.
    if (!path.isEmpty()) choose(path);
  });
  connect(m_clear, &QPushButton::clicked, this, &TCardPicture::clear);
}

void TCardPicture::showMissing() {
  m_image->setPixmap(QPixmap());
  m_missing->show();
}

// Having a picture means the frame holds a non-null pixmap; showMissing() is what clears it.
bool TCardPicture::hasPicture() const { return !m_image->pixmap().isNull(); }

void TCardPicture::load() {
  const QString path = m_row->text(QStringLiteral("s35")).trimmed();
  // A blank or vanished path is silent. Only a file that exists but cannot be decoded brings a
  // message.
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    showMissing();
    return;
  }
  QImageReader reader(path);
  const QImage img = reader.read();
  if (img.isNull()) {
    showMissing();
    m_ctx->show(QMessageBox::Critical,
                QStringLiteral("Ошибка загрузки '%1': %2").arg(path, reader.errorString()));
    return;
  }
  m_missing->hide();
  m_image->setPixmap(QPixmap::fromImage(img.scaled(kWidth, kHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TCardPicture::choose(const QString& path) {
  // .ico files are refused by extension alone, before any attempt to read them.
  if (QFileInfo(path).suffix().compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0) {
    m_ctx->show(QMessageBox::Critical, QStringLiteral("Неподдерживаемый формат изображения"));
    return false;
  }
  QImageReader reader(path);
  const QImage img = reader.read();
  if (img.isNull()) {
    m_ctx->show(QMessageBox::Critical, QStringLiteral("Ошибка загрузки '%1': %2").arg(path, reader.errorString()));
    return false;
  }
  // The row changes only after a successful read. A failed choice keeps the previous picture and
  // path.
  m_row->setValue(QStringLiteral("s35"), QFileInfo(path).absoluteFilePath());
  m_missing->hide();
  m_image->setPixmap(QPixmap::fromImage(img.scaled(kWidth, kHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  return true;
}

// Clearing only nulls the path in the row; the file on disk is untouched.
void TCardPicture::clear() {
  m_row->setValue(QStringLiteral("s35"), QVariant());
  showMissing();
}

void TCardPicture::setReadOnly(bool on) {
  m_load->setVisible(!on);
  m_clear->setVisible(!on);
}
