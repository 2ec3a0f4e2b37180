/*
 * Checks the text search and the row texts behind the customer and supplier pickers. A record is
 * first turned into one search text, the typed query goes through a normaliser, and
 * matchingPositions then returns the indexes of the texts that hold the query. Text and query must
 * have gone through matching normalisation, since the matcher itself does not fold letters. The
 * remaining tests pin the Turkish wording of counts and subtitles and the order in which customers
 * are sorted.
 */
#include "core/rules/record_search.h"

#include <gtest/gtest.h>

#include "core/records/customer.h"
#include "core/records/stock.h"

namespace {

// The defaults, no phone and the standard group, let a test spell out just the fields it is about.
std::shared_ptr<Customer> customer(const QString &name, const QString &phone = {},
                                   CustomerGroup group = CustomerGroup::standard) {
    auto c = std::make_shared<Customer>();
    c->name = name;
    c->phone = phone;
    c->group = group;
    return c;
}

// The positions of the customers a query finds, as the picker filters.
std::vector<int> customersFound(const std::vector<std::shared_ptr<Customer>> &customers, const QString &query) {
    // One text is added per customer in the given order, so a returned position is also an index
    // into the customers vector.
    QStringList texts;
    for (const auto &c : customers) texts << customerPickerSearchText(*c);
    return matchingPositions(texts, normalizeCustomerPickerQuery(query));
}

}  // namespace

TEST(RecordSearch, FoldsTurkishLettersOnlyInTheFoldedForm) {
    struct Case {
        QString text, folded, plain;
    };
    const Case cases[] = {
        {QStringLiteral("  Şule ÇAĞLAR "), QStringLiteral("sule caglar"), QStringLiteral("şule çağlar")},
        {QStringLiteral("IĞDIR Işıl"), QStringLiteral("igdir isil"), QStringLiteral("iğdir işıl")},
        {QStringLiteral("ÖZEL Ürün"), QStringLiteral("ozel urun"), QStringLiteral("özel ürün")},
        // Only the six letters fold: a circumflex stays.
        {QStringLiteral("Âdem Kâğıt"), QStringLiteral("âdem kâgit"), QStringLiteral("âdem kâğıt")},
        {QStringLiteral("   "), QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(normalizeCustomerPickerQuery(c.text), c.folded) << c.text.toStdString();
        EXPECT_EQ(plainSearchQuery(c.text), c.plain) << c.text.toStdString();
    }
}

TEST(RecordSearch, MatchesKeepGivenOrderAndEmptyQueryShowsAll) {
    const QStringList raw{QStringLiteral("Özel muayene"), QStringLiteral("Şule Kaya"), QStringLiteral("Aşı Şule")};
    QStringList folded;
    QStringList lowered;
    // Each list is prepared with the function that its queries use further down; mixing the two
    // would make marked letters miss.
    for (const QString &t : raw) {
        folded << normalizeCustomerPickerQuery(t);
        lowered << plainSearchQuery(t);
    }
    EXPECT_EQ(matchingPositions(folded, QString()), (std::vector<int>{0, 1, 2}));
    // A query of blanks trims to an empty one, so it shows the whole list instead of looking for
    // blanks.
    EXPECT_EQ(matchingPositions(folded, normalizeCustomerPickerQuery(QStringLiteral("   "))),
              (std::vector<int>{0, 1, 2}));
    // Not ranked: the later exact name stays after the earlier partial one.
    EXPECT_EQ(matchingPositions(folded, normalizeCustomerPickerQuery(QStringLiteral("sule"))),
              (std::vector<int>{1, 2}));
    // "OZEL" and "Özel" both fold to "ozel", so a query typed without the dots still finds the
    // name.
    EXPECT_EQ(matchingPositions(folded, normalizeCustomerPickerQuery(QStringLiteral("OZEL"))), (std::vector<int>{0}));
    // The plain search does not fold.
    EXPECT_TRUE(matchingPositions(lowered, plainSearchQuery(QStringLiteral("sule"))).empty());
    // Trimming and lower-casing still apply to the plain search: " ŞULE " becomes "şule".
    EXPECT_EQ(matchingPositions(lowered, plainSearchQuery(QStringLiteral(" ŞULE "))), (std::vector<int>{1, 2}));
    EXPECT_TRUE(matchingPositions({}, QString()).empty());
}

TEST(RecordSearch, CountTexts) {
    // The flag picks the wording: true gives the bare count, false adds "eşleşen" before the noun.
    // The two picker functions supply their own noun, and the customer one says "aktif" when the
    // flag is true.
    EXPECT_EQ(recordSearchCountText(12, QStringLiteral("kayıt"), true), QStringLiteral("12 kayıt"));
    EXPECT_EQ(recordSearchCountText(3, QStringLiteral("adisyon"), false), QStringLiteral("3 eşleşen adisyon"));
    EXPECT_EQ(recordSearchCountText(0, QStringLiteral("kayıt"), true), QStringLiteral("0 kayıt"));
    EXPECT_EQ(customerPickerCountText(3, true), QStringLiteral("3 aktif müşteri"));
    EXPECT_EQ(customerPickerCountText(1, false), QStringLiteral("1 eşleşen müşteri"));
    EXPECT_EQ(supplierPickerCountText(4, true), QStringLiteral("4 toptancı"));
    EXPECT_EQ(supplierPickerCountText(0, false), QStringLiteral("0 eşleşen toptancı"));
}

TEST(CustomerPickerSearch, FindsAcrossMarksFieldsAndGroupLabels) {
    const std::vector<std::shared_ptr<Customer>> customers{
        customer(QStringLiteral("Çağrı Öztürk"), QStringLiteral("0532 111 22 33"), CustomerGroup::loyal),
        customer(QStringLiteral("Işıl Güneş"), QStringLiteral("0505"), CustomerGroup::vip),
        customer(QStringLiteral("Davip Ak"), QString(), CustomerGroup::standard),
        customer(QStringLiteral("cagri ozturk"), QStringLiteral("0212"), CustomerGroup::standard),
    };
    // Written with the marks or without them, in either case, the name is found.
    EXPECT_EQ(customersFound(customers, QStringLiteral("cagri")), (std::vector<int>{0, 3}));
    // The query folds to "cagri ozturk", so it also finds the customer who was stored without the
    // marks.
    EXPECT_EQ(customersFound(customers, QStringLiteral("ÇAĞRI ÖZTÜRK")), (std::vector<int>{0, 3}));
    EXPECT_EQ(customersFound(customers, QStringLiteral("isil gunes")), (std::vector<int>{1}));
    // The end of the name, a blank and the start of the phone.
    EXPECT_EQ(customersFound(customers, QStringLiteral("türk 0532")), (std::vector<int>{0}));
    // Neither name nor phone holds this word. The match comes from the label of the loyal group,
    // which is part of the search text and is folded with it.
    EXPECT_EQ(customersFound(customers, QStringLiteral("devamli")), (std::vector<int>{0}));
    // "vip" finds the VIP customer and a name that holds the letters.
    EXPECT_EQ(customersFound(customers, QStringLiteral("vip")), (std::vector<int>{1, 2}));
    EXPECT_EQ(customersFound(customers, QStringLiteral("   ")), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(customersFound(customers, QStringLiteral("yok böyle")).empty());
}

TEST(CustomerPickerSearch, RowTextAndNameOrder) {
    // A phone made of blanks counts as missing and gets the placeholder, although a real number is
    // shown with its blanks.
    EXPECT_EQ(customerPickerSubtitle(*customer(QStringLiteral("A"), QStringLiteral("   "))),
              QStringLiteral("Telefon yok · Standart"));
    // The phone as stored.
    EXPECT_EQ(customerPickerSubtitle(*customer(QStringLiteral("A"), QStringLiteral(" 0532 "), CustomerGroup::vip)),
              QStringLiteral(" 0532  · VIP"));

    std::vector<std::shared_ptr<Customer>> customers{
        customer(QStringLiteral("ayşe")), customer(QStringLiteral("Zeynep")), customer(QStringLiteral("Çınar")),
        customer(QStringLiteral("Ali"))};
    // Sorts the vector in place, so the names are collected from the same vector afterwards.
    sortCustomersByName(customers);
    QStringList names;
    for (const auto &c : customers) names << c->name;
    // Character codes: capitals before small letters, Ç after them all.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ali"), QStringLiteral("Zeynep"), QStringLiteral("ayşe"),
                                  QStringLiteral("Çınar")}));
}

TEST(SupplierPickerSearch, SearchesTaxOfficeButNotTheShownPrefix) {
    auto plain = std::make_shared<SupplierAccount>();
    plain->name = QStringLiteral("Anadolu Medikal");
    auto full = std::make_shared<SupplierAccount>();
    full->name = QStringLiteral("Vet Ecza");
    full->phone = QStringLiteral(" 0216 555 ");
    full->taxOffice = QStringLiteral("Kadıköy");
    full->taxNumber = QStringLiteral(" 1234567890 ");
    full->address = QStringLiteral("  Moda Cad. 5 ");
    // The letters "VKN" are part of this supplier's name, which makes it the one expected hit for
    // that query.
    auto vknInName = std::make_shared<SupplierAccount>();
    vknInName->name = QStringLiteral("VKNS Lojistik");

    EXPECT_EQ(supplierPickerSubtitle(*plain), QStringLiteral("Ek bilgi yok"));
    // Unlike the customer row, each part is trimmed here. The tax office is left out of the row,
    // though the search covers it.
    EXPECT_EQ(supplierPickerSubtitle(*full), QStringLiteral("0216 555 · VKN 1234567890 · Moda Cad. 5"));
    // An emptied part drops out together with its separator. The search texts below are built
    // after this, so they hold no phone for this supplier.
    full->phone.clear();
    EXPECT_EQ(supplierPickerSubtitle(*full), QStringLiteral("VKN 1234567890 · Moda Cad. 5"));

    const QStringList texts{supplierPickerSearchText(*plain), supplierPickerSearchText(*full),
                            supplierPickerSearchText(*vknInName)};
    // The row shows "VKN" before the tax number, but the search text leaves it out. Otherwise the
    // query would also find the supplier at position 1.
    EXPECT_EQ(matchingPositions(texts, normalizeCustomerPickerQuery(QStringLiteral("vkn"))), (std::vector<int>{2}));
    // "Kadıköy" folds to "kadikoy", which shows that the tax office is searched with the same
    // folding as the query.
    EXPECT_EQ(matchingPositions(texts, normalizeCustomerPickerQuery(QStringLiteral("KADIKOY"))), (std::vector<int>{1}));
    // Fields are joined as stored: the blank before the tax number is kept.
    EXPECT_EQ(matchingPositions(texts, normalizeCustomerPickerQuery(QStringLiteral("köy  1234"))),
              (std::vector<int>{1}));
}
