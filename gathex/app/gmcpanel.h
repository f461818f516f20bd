#pragma once
class QWidget;
class QString;

// The XML export panel (TForm_GMC) with its "По умолчанию" button, as node 6 shows it.
QWidget* BuildGMCPanel(const QString& iniPath, QWidget* parent = nullptr);
// Registers the panel and the export's start-up step.
void RegisterGMCPanel();
