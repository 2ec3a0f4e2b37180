#include "core/export/period_export.h"

#include <algorithm>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_loyalty.h"
#include "core/store/store_face.h"

namespace reports {

namespace {

QString customerName(const StoreFace &store, const QHash<QString, const Customer *> &customers, const QString &id) {
    if (isAnonymousCustomerId(id)) {
        const auto guest = customerByIdOrNull(store, id);
        return guest ? guest->name : QString();
    }
    const Customer *customer = customers.value(id);
    return customer ? customer->name : QString();
}

}  // namespace

ExportDocumentData periodExportDocument(AppStore &store, const Period &period, PeriodMode mode,
                                        const PeriodFigures &f) {
    const auto branch = branchById(store, store.currentBranchId);
    const QString branchName = branch ? branch->name : QString();
    ExportDocumentData document;
    document.title = QStringLiteral("Vorla • ") + period.title;
    document.fileName = QStringLiteral("Vorla_") + period.title + QLatin1Char('_') + formatDate(period.start) +
                        QLatin1Char('_') + formatDate(period.end.addDays(-1));
    document.subtitle = branchName + QStringLiteral(" · ") + period.rangeText;
    document.summary = {
        {netSalesTitle(mode), money(f.netSales)},
        {incomeTitle(mode), money(f.income)},
        {expenseTitle(mode), money(f.expense)},
        {QStringLiteral("Mağaza kasası"), money(f.storeCash)},
        {QStringLiteral("Hizmet satışı"), money(f.serviceSales)},
        {QStringLiteral("Ürün satışı"), money(f.productSales)},
        {QStringLiteral("Satış KDV"), money(f.salesVat)},
        {QStringLiteral("Kayıtlı alış KDV"), money(f.purchaseVat)},
        {QStringLiteral("KDV farkı (bilgi)"), money(f.vatDifference)},
        {QStringLiteral("İndirim"), money(f.discount)},
        {QStringLiteral("Tahsil edilen"), money(f.collected)},
        {QStringLiteral("Alacak"), money(f.receivable)},
        {QStringLiteral("Müşteri alacağı"), money(f.customerCredit)},
        {QStringLiteral("Toplam randevu"), QString::number(f.appointmentTotal)},
        {QStringLiteral("Tamamlanan"), QString::number(f.completed)},
        {QStringLiteral("İptal"), QString::number(f.cancelled)},
        {QStringLiteral("Gelmedi"), QString::number(f.noShow)},
    };

    QSet<QString> ticketCustomers;
    for (const auto &ticket : f.tickets) ticketCustomers.insert(ticket->customerId);
    const auto customers = byIdAmong(store.customers, ticketCustomers);
    ExportSection tickets{QStringLiteral("Adisyonlar"),
                          {QStringLiteral("Tarih"), QStringLiteral("Müşteri"), QStringLiteral("Durum"),
                           QStringLiteral("Satış"), QStringLiteral("Tahsil edilen"), QStringLiteral("Kalan")},
                          {}};
    for (std::size_t i = 0; i < f.tickets.size(); ++i) {
        const SalesTicket &ticket = *f.tickets[i];
        const double gross = ticket.grossAfterDiscount();
        const double collected = f.ticketCollected[i];
        tickets.rows.append({formatDateTime(ticket.closedAt.value_or(ticket.createdAt)),
                             customerName(store, customers, ticket.customerId),
                             ticket.status == TicketStatus::paid ? QStringLiteral("Ödendi") : QStringLiteral("Açık"),
                             money(gross), money(collected), money(std::max(gross - collected, 0.0))});
    }
    ExportSection cash{QStringLiteral("Kasa hareketleri"),
                       {QStringLiteral("Tarih"), QStringLiteral("Tür"), QStringLiteral("Kategori"),
                        QStringLiteral("Açıklama"), QStringLiteral("Ödeme"), QStringLiteral("Tutar")},
                       {}};
    // The entry's category as cashCategoryDefinitionForEntry finds it, with the system categories put back once
    // rather than per entry.
    ensureDefaultCashCategories(store);
    const auto definitions = byId(store.cashCategories);
    auto categoryName = [&definitions](const CashEntry &entry) {
        const CashCategoryDefinition *definition = definitions.value(entry.categoryId);
        if (!definition) definition = definitions.value(cashCategoryIdForLegacy(entry.category));
        return definition ? definition->name : QString();
    };
    for (const auto &entry : f.cashEntries)
        cash.rows.append({formatDateTime(entry->date),
                          entry->type == CashType::income ? QStringLiteral("Gelir") : QStringLiteral("Gider"),
                          categoryName(*entry), entry->description, entry->paymentMethod, money(entry->amount)});
    auto categories = [&](const QString &title, const std::vector<std::shared_ptr<CashCategoryDefinition>> &list) {
        ExportSection section{title, {QStringLiteral("Kategori"), QStringLiteral("Tutar")}, {}};
        for (const auto &definition : list)
            section.rows.append({definition->name, money(f.categoryTotals.value(definition->id))});
        return section;
    };
    ExportSection methods{
        QStringLiteral("Ödeme yöntemleri"), {QStringLiteral("Ödeme yöntemi"), QStringLiteral("Tutar")}, {}};
    for (const MethodAmount &method : f.paymentMethods) methods.rows.append({method.method, money(method.amount)});
    auto performance = [](const QString &title, const QString &nameHeader, const std::vector<PerformanceEntry> &list) {
        ExportSection section{title, {nameHeader, QStringLiteral("İşlem"), QStringLiteral("Tutar")}, {}};
        for (const PerformanceEntry &entry : list)
            section.rows.append({entry.name, QString::number(entry.count), money(entry.amount)});
        return section;
    };
    ExportSection groups{QStringLiteral("Müşteri grupları"), {QStringLiteral("Grup"), QStringLiteral("Gelir")}, {}};
    for (const CustomerGroup group : {CustomerGroup::standard, CustomerGroup::loyal, CustomerGroup::vip})
        groups.rows.append({customerGroupLabel(group), money(f.groupIncome[std::size_t(group)])});

    document.sections = {
        tickets,
        cash,
        categories(QStringLiteral("Gelir kategorileri"), f.incomeCategories),
        categories(QStringLiteral("Gider kategorileri"), f.expenseCategories),
        methods,
        performance(QStringLiteral("Hizmet performansı"), QStringLiteral("Hizmet"), f.servicePerformance),
        performance(QStringLiteral("Personel performansı"), QStringLiteral("Personel"), f.staffPerformance),
        groups};
    return document;
}

}  // namespace reports
