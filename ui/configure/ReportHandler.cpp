#include "ui/configure/ReportHandler.h"

ReportHandler::ReportHandler(QObject *parent) : QObject(parent) {}

void ReportHandler::setupActivityReport(QTableView *table)
{
    Q_UNUSED(table);
}

void ReportHandler::setupErrorReport(QTableView *table)
{
    Q_UNUSED(table);
}

void ReportHandler::copyActivityReportSelection() {}

void ReportHandler::copyErrorReportSelection() {}
