/*
 * Fills an AppStore with an invented clinic of about the requested size, using one seeded number
 * source, so that a given build, seed, size and starting sequence give the same data again. A plan
 * first turns the total into a count for each kind of record. The lists are then built in order of
 * dependency: branches, stock, staff and users, then customers with pets, then visits, clinical
 * records, tickets and money entries that refer to them. Later steps find their targets in the
 * store's lists and in lookup tables filled on the way. All draws share one state, so an added or
 * moved draw changes everything generated after it.
 */
#include "support/state_generator.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"

namespace {

// ---- Randomness that is the same on every run (SplitMix64).

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // Each call adds a fixed odd constant to state_ and scrambles a copy of the sum; only the sum
    // is kept. Unsigned overflow wraps, which the method relies on. Because the step is odd, the
    // state passes through all 2^64 values before it repeats, and any seed works, 0 included. A
    // change to this function changes all the generated data.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n of 0 or less it answers 0 without drawing, so such a call does not
    // move the state. The remainder favours low values slightly, which does not matter for ranges
    // this small against 64 bits.
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // between(9, 18) calls below(10) and gives 9 to 18. If hi is below lo, the span is not
    // positive and the answer is lo.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }  // both ends included
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result can be 0 but not 1, so chance(1.0) always holds and chance(0.0) never does.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double real(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }
    // Also takes a list in braces, as in pick({25.0, 50.0, 100.0}). The answer is then a reference
    // into a temporary array that lives only to the end of the full expression, so such a result
    // has to be copied at once. Entries are equally likely, and a text repeated in a table gets
    // more weight.
    template <class T, std::size_t N>
    const T &pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }
    // The vector must not be empty: below(0) answers 0, and items[0] would be out of range. This
    // is what ties the generator steps to their order, since most of them pick from lists that
    // earlier steps filled.
    template <class T>
    const T &pick(const std::vector<T> &items) {
        return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
    }
    QString hex(int digits) {
        static const char kDigits[] = "0123456789abcdef";
        QString out;
        out.reserve(digits);
        for (int i = 0; i < digits; ++i) out += QLatin1Char(kDigits[below(16)]);
        return out;
    }
    QString digits(int count) {
        QString out;
        out.reserve(count);
        for (int i = 0; i < count; ++i) out += QLatin1Char(static_cast<char>('0' + below(10)));
        return out;
    }

private:
    std::uint64_t state_;
};

// The tables hold plain UTF-8 text, so anything from them that goes into a record has to pass
// through here; QLatin1String would garble the Turkish letters and is used only for ASCII.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// Rounds to two decimals, halves away from zero: 2.346 becomes 2.35. The result is still a binary
// double, so sums of rounded amounts are rounded again where they are stored.
double money(double value) { return std::round(value * 100.0) / 100.0; }
double oneDecimal(double value) { return std::round(value * 10.0) / 10.0; }

// ---- Texts

const char *const kFirstNames[] = {
    "Ayşe",   "Mehmet",  "Fatma", "Mustafa", "Zeynep", "Emre",    "Elif",  "Burak", "Selin",  "Oğuz",
    "Gülşen", "İbrahim", "Şule",  "Çağlar",  "Merve",  "Hüseyin", "Deniz", "Ömer",  "Esra",   "Kübra",
    "Tuğba",  "Serkan",  "Ece",   "Barış",   "Nur",    "Özlem",   "Cem",   "İrem",  "Gökhan", "Ümit",
};
const char *const kLastNames[] = {
    "Yılmaz", "Kaya",    "Demir", "Şahin", "Çelik", "Yıldız",  "Yıldırım", "Öztürk",  "Aydın", "Özdemir",
    "Arslan", "Doğan",   "Kılıç", "Aslan", "Çetin", "Kara",    "Koç",      "Kurt",    "Özkan", "Şimşek",
    "Polat",  "Erdoğan", "Güneş", "Aksoy", "Ünal",  "Korkmaz", "Bulut",    "Türkmen", "Işık",  "Uçar",
};
const char *const kDistricts[] = {"Kadıköy", "Ataşehir", "Beşiktaş", "Üsküdar", "Maltepe", "Şişli", "Kartal"};
const char *const kStreets[] = {"Moda Cad.", "Bağdat Cad.", "Atatürk Cad.", "Gül Sok.",
                                "Lale Sok.", "Çınar Sok.",  "İnönü Cad.",   "Fenerbahçe Cad."};
const char *const kCustomerSources[] = {"Tavsiye",         "Instagram",      "Google",
                                        "Yoldan geçerken", "Online randevu", "Belirtilmedi"};
const char *const kCustomerNotes[] = {
    "Hayvanı muayene sırasında gergin oluyor, sakin bir ortam tercih ediyor.",
    "Aşı hatırlatmalarının WhatsApp üzerinden gönderilmesini istedi.",
    "Ödemeleri genellikle kredi kartıyla yapıyor.",
    "Hafta sonu randevularını tercih ediyor; iş çıkışı 18.00 sonrası ulaşılabilir.",
    "İki kedisi var, ikisi de ev kedisi.",
    "",
};
const char *const kPreferences[] = {"Sabah randevuları", "Dr. Ayşe Hanım'ı tercih ediyor", "Ev ziyareti istiyor",
                                    "Hafta içi öğleden sonra", ""};
// Three of the five entries are empty, so about 60 percent of the customers have no allergy text.
const char *const kOwnerAllergies[] = {"", "", "", "Lateks eldivene alerjisi var", "Kedi tüyüne hassasiyet"};
const char *const kTags[] = {"Kedi sahibi", "Köpek sahibi", "Düzenli kontrol", "Öncelikli",
                             "Borçlu",      "Yeni müşteri", "Ameliyat takibi"};
const char *const kTimelineNotes[] = {
    "Telefonla arandı, kontrol randevusu için bilgilendirildi.",
    "Aşı kartı yenilendi, bir sonraki aşı tarihi not edildi.",
    "Hayvan sahibi ilaç kullanımını öğrendiğini teyit etti.",
    "Ödeme planı konuşuldu; kalan tutar gelecek ay ödenecek.",
    "Dikkat: muayene masasında ısırma eğilimi var.",
};
const char *const kPhotoLabels[] = {"Profil", "Tedavi öncesi", "Tedavi sonrası", "Yara kontrolü"};

const char *const kPetNames[] = {"Pamuk",  "Boncuk", "Tarçın", "Zeytin", "Duman",  "Karamel", "Maya",    "Paşa",
                                 "Fındık", "Limon",  "Şans",   "Çakıl",  "Bal",    "Minnoş",  "Köpük",   "Lokum",
                                 "Sütlaç", "Kontes", "Reis",   "Cesur",  "Gofret", "Misket",  "Pofuduk", "Badem"};
// breeds must have all six places filled, because petProfile draws an index from 0 to 5 without
// looking at the row. The weights are in kilograms and bound the drawn weightKg.
struct Species {
    const char *name;
    const char *breeds[6];
    double weightLo, weightHi;
};
// Cats and dogs have two rows each, with different breeds and weights, so either comes up in a
// third of the draws, and birds and rabbits in a sixth each.
const Species kSpecies[] = {
    {"Kedi",
     {"Tekir", "British Shorthair", "Scottish Fold", "Van kedisi", "Ankara kedisi", "İran (Persian)"},
     2.5,
     7.0},
    {"Köpek", {"Golden Retriever", "Kangal", "Labrador Retriever", "Pomeranian", "Alman Kurdu", "Melez"}, 4.0, 45.0},
    {"Kedi", {"Tekir", "Sarman", "Siyam", "Maine Coon", "Sfenks", "Melez"}, 2.5, 8.0},
    {"Köpek", {"Maltese Terrier", "Beagle", "Cavalier King Charles", "Chow Chow", "Husky", "Melez"}, 3.0, 35.0},
    {"Kuş",
     {"Muhabbet kuşu", "Sultan papağanı", "Kanarya", "Jako papağanı", "Hint bülbülü", "Cennet papağanı"},
     0.03,
     0.5},
    {"Tavşan", {"Hollanda Lop", "Aslan baş", "Angora", "Rex", "Mini Lop", "Melez"}, 1.0, 3.5},
};
const char *const kPetColors[] = {"Beyaz", "Siyah-beyaz", "Sarman", "Gri tekir", "Krem", "Kahverengi", "Üç renkli"};
const char *const kChronic[] = {"Kronik böbrek yetmezliği (evre 2)", "Diyabet, insülin kullanıyor",
                                "Kalp üfürümü, yılda bir ekokardiyografi", "Yok"};

const char *const kComplaints[] = {
    "İki gündür iştahsız, halsiz ve sürekli uyuyor.",
    "Sabahtan beri üç kez kustu, su içmek istemiyor.",
    "Sol arka bacağını basmıyor, dokununca ağrı belirtisi gösteriyor.",
    "Kulaklarını sürekli kaşıyor, başını sallıyor.",
    "Gözlerinde akıntı ve kızarıklık var.",
    "Tüy dökülmesi ve kaşıntı şikâyeti.",
    "İshal, dışkıda mukus görülmüş.",
    "Rutin yıllık kontrol ve aşı takibi.",
    "Öksürük ve hapşırık, burun akıntısı.",
    "Sık idrara çıkıyor, idrarında kan fark edilmiş.",
};
const char *const kAnamneses[] = {
    "Ev kedisi, dışarı çıkmıyor. Son aşısı 8 ay önce yapıldı.",
    "Geçen hafta mama değişikliği yapılmış; ödül maması da veriliyor.",
    "Daha önce benzer bir şikâyet yaşanmamış. Düzenli ilaç kullanmıyor.",
    "Bahçede serbest dolaşıyor; parazit uygulaması düzenli yapılmıyor.",
    "Kısırlaştırılmış; bilinen kronik hastalığı yok. Bir yıl önce diş taşı temizliği yapıldı.",
};
const char *const kFindings[] = {
    "Ateş 39,4 °C, hafif dehidrasyon, karın palpasyonunda hassasiyet.",
    "Kulak kanalında kahverengi akıntı, otoskopide kızarıklık ve ödem.",
    "Mukozalar pembe, kapiller dolum süresi 2 sn'den kısa, lenf yumrularında büyüme yok.",
    "Sol arka ekstremitede topallık; diz ekleminde şişlik ve çekmece testinde pozitiflik.",
    "Konjonktivada hiperemi, seröz akıntı; kornea sağlam.",
    "Deride eritem ve alopesi alanları; pire kiri görüldü.",
};
const char *const kDiagnosisCategories[] = {"Sindirim sistemi", "Deri ve tüy",   "Kas-iskelet",      "Göz", "Kulak",
                                            "Solunum",          "Üriner sistem", "Koruyucu hekimlik"};
const char *const kDiagnoses[] = {"Akut gastroenterit",
                                  "Otitis externa",
                                  "Alerjik dermatit",
                                  "Konjonktivit",
                                  "Ön çapraz bağ hasarı şüphesi",
                                  "Üst solunum yolu enfeksiyonu",
                                  "Sistit",
                                  "Sağlıklı – rutin kontrol"};
const char *const kTreatments[] = {
    "Sıvı tedavisi (SC), antiemetik enjeksiyon; 3 gün diyet mama önerildi.",
    "Kulak temizliği yapıldı, damla tedavisi başlandı.",
    "Antihistaminik ve şampuan tedavisi önerildi; pire uygulaması yapıldı.",
    "Göz damlası reçete edildi, 5 gün sonra kontrol.",
    "Ağrı kesici ve kısıtlı hareket önerildi; röntgen planlandı.",
    "Antibiyotik tedavisi başlandı, bol su tüketimi önerildi.",
};
const char *const kPrescriptionNotes[] = {"Probiyotik 1x1, 5 gün.", "Kulak damlası 2x1, 10 gün.",
                                          "Diyet mama ile beslenecek.", ""};
const char *const kClinicalNotes[] = {
    "Hayvan sahibi bilgilendirildi; belirtiler artarsa hemen gelmesi istendi.",
    "Kontrol randevusu verildi.",
    "Muayene sırasında sakindi.",
    "",
};

// The members stand in the order in which prescriptions() passes them on to a prescription item;
// the table rows depend on that order too.
struct Medicine {
    const char *name, *dose, *frequency, *duration, *route, *instructions;
};
const Medicine kMedicines[] = {
    {"Amoksisilin + Klavulanik asit 250 mg", "1 tablet", "2x1", "7 gün", "Oral", "Tok karnına verin."},
    {"Meloksikam 1,5 mg/ml süspansiyon", "0,1 ml/kg", "1x1", "5 gün", "Oral", "Yemekle birlikte verin."},
    {"Ofloksasin göz damlası", "1 damla", "3x1", "7 gün", "Göze", "Her iki göze uygulayın."},
    {"Maropitant 16 mg", "1 tablet", "1x1", "3 gün", "Oral", "Aç karnına verin."},
    {"Gentamisinli kulak damlası", "5 damla", "2x1", "10 gün", "Kulağa", "Uygulamadan önce kulağı temizleyin."},
    {"Probiyotik macun", "2 ml", "1x1", "5 gün", "Oral", ""},
};

// A repeatDays of 0 means there is no regular repetition. vaccinations() stores that 0 as the
// interval but still needs a due date, for which it then takes 365 days.
struct Preventive {
    VeterinaryPreventiveCareType type;
    const char *name;
    int repeatDays;
};
const Preventive kPreventives[] = {
    {VeterinaryPreventiveCareType::vaccine, "Karma aşı (DHPPi+L)", 365},
    {VeterinaryPreventiveCareType::vaccine, "Kuduz aşısı", 365},
    {VeterinaryPreventiveCareType::vaccine, "Kedi karma aşısı (RCP)", 365},
    {VeterinaryPreventiveCareType::vaccine, "Lösemi aşısı (FeLV)", 365},
    {VeterinaryPreventiveCareType::internalParasite, "Milbemax tablet", 90},
    {VeterinaryPreventiveCareType::internalParasite, "Drontal Plus", 90},
    {VeterinaryPreventiveCareType::externalParasite, "Bravecto", 84},
    {VeterinaryPreventiveCareType::externalParasite, "Frontline Combo pipet", 30},
    {VeterinaryPreventiveCareType::other, "Mikroçip uygulaması", 0},
};
const char *const kManufacturers[] = {"Zoetis", "MSD Hayvan Sağlığı", "Boehringer Ingelheim", "Elanco", "Virbac",
                                      "Ceva"};

// lo and hi are stored as the reference limits and also steer the drawn value, which may fall up
// to 30 percent of the range outside them.
struct Measure {
    const char *name, *unit;
    double lo, hi;
};
// labResults() takes the first three to six measures of a panel, so the first three appear in each
// filled result and the last ones less often. All six places have to be filled.
struct LabPanel {
    const char *testName, *sampleType;
    Measure measures[6];
};
const LabPanel kLabPanels[] = {
    {"Tam kan sayımı (Hemogram)",
     "Kan (EDTA)",
     {{"WBC", "10^9/L", 6.0, 17.0},
      {"RBC", "10^12/L", 5.5, 8.5},
      {"HGB", "g/dL", 12.0, 18.0},
      {"HCT", "%", 37.0, 55.0},
      {"PLT", "10^9/L", 200.0, 500.0},
      {"Lenfosit", "%", 12.0, 30.0}}},
    {"Biyokimya paneli",
     "Serum",
     {{"ALT", "U/L", 10.0, 100.0},
      {"ALP", "U/L", 23.0, 212.0},
      {"BUN", "mg/dL", 7.0, 27.0},
      {"Kreatinin", "mg/dL", 0.5, 1.8},
      {"Glukoz", "mg/dL", 70.0, 143.0},
      {"Total protein", "g/dL", 5.2, 8.2}}},
    {"Tam idrar tahlili",
     "İdrar (sistosentez)",
     {{"Dansite", "", 1.015, 1.045},
      {"pH", "", 6.0, 7.5},
      {"Protein", "mg/dL", 0.0, 30.0},
      {"Glukoz", "mg/dL", 0.0, 0.0},
      {"Eritrosit", "/HPF", 0.0, 5.0},
      {"Lökosit", "/HPF", 0.0, 5.0}}},
};
const char *const kLaboratories[] = {"Klinik içi laboratuvar", "VetLab Tanı Merkezi",
                                     "İstanbul Veteriner Laboratuvarı"};

// mime and extension describe the same file type and go together into the attachment, so they must
// be changed together.
struct ImagingStudy {
    VeterinaryImagingType type;
    const char *name, *region, *projections, *mime, *extension;
};
const ImagingStudy kImagingStudies[] = {
    {VeterinaryImagingType::radiography, "Toraks röntgeni", "Toraks", "Laterolateral ve ventrodorsal", "image/jpeg",
     "jpg"},
    {VeterinaryImagingType::radiography, "Pelvis ve arka bacak röntgeni", "Pelvis", "Ventrodorsal, sol lateral",
     "image/jpeg", "jpg"},
    {VeterinaryImagingType::ultrasound, "Abdominal ultrasonografi", "Karın", "Transabdominal", "image/png", "png"},
    {VeterinaryImagingType::ct, "Kafa BT", "Kafa", "Aksiyel kesitler", "application/dicom", "dcm"},
    {VeterinaryImagingType::endoscopy, "Gastroskopi", "Mide", "Video kayıt", "video/mp4", "mp4"},
};

struct Operation {
    VeterinarySurgeryType type;
    const char *name;
};
const Operation kOperations[] = {
    {VeterinarySurgeryType::softTissue, "Ovariohisterektomi (kısırlaştırma)"},
    {VeterinarySurgeryType::softTissue, "Orşiektomi (kastrasyon)"},
    {VeterinarySurgeryType::orthopedic, "Femur kırığı osteosentezi"},
    {VeterinarySurgeryType::orthopedic, "Kranial çapraz bağ onarımı (TPLO)"},
    {VeterinarySurgeryType::dental, "Diş taşı temizliği ve diş çekimi"},
    {VeterinarySurgeryType::ophthalmic, "Entropion düzeltme operasyonu"},
    {VeterinarySurgeryType::emergency, "Yabancı cisim – enterotomi"},
    {VeterinarySurgeryType::reproductive, "Sezaryen"},
};
// An empty route has a second meaning: surgeries() then rounds the quantity to a whole number, as
// for gloves or sutures, while an item with a route, such as a drug in ml, gets one decimal. No hi
// may exceed 20, the amount surgeryUse tops a balance up by.
struct UsedItem {
    VeterinarySurgeryUsedItemType type;
    const char *name, *unit, *route;
    double lo, hi;
};
const UsedItem kUsedItems[] = {
    {VeterinarySurgeryUsedItemType::medication, "Propofol 10 mg/ml", "ml", "IV", 1.0, 8.0},
    {VeterinarySurgeryUsedItemType::medication, "Meloksikam enjeksiyon", "ml", "SC", 0.2, 2.0},
    {VeterinarySurgeryUsedItemType::consumable, "Sütür materyali (PGA 2/0)", "adet", "", 1.0, 3.0},
    {VeterinarySurgeryUsedItemType::consumable, "IV kateter 22G", "adet", "", 1.0, 2.0},
    {VeterinarySurgeryUsedItemType::consumable, "Steril eldiven", "çift", "", 2.0, 6.0},
    {VeterinarySurgeryUsedItemType::implant, "Kilitli plak 2,7 mm", "adet", "", 1.0, 1.0},
};
const char *const kWards[] = {"Kedi servisi", "Köpek servisi", "Yoğun bakım", "İzolasyon"};
const char *const kCareNotes[] = {
    "Sabah kontrolü yapıldı; genel durumu stabil.",
    "Serum değiştirildi (Laktatlı Ringer 250 ml).",
    "Yarım porsiyon yaş mama yedi.",
    "Ağrı kesici enjeksiyonu yapıldı.",
    "Yara bölgesi temizlendi, pansuman yenilendi.",
    "Ateşi düştü, su içiyor; idrar ve dışkı normal.",
};

// The price is the standard one; services() derives the loyal, VIP and labour figures from it.
// Past the end of the table the same rows are used again at a higher price.
struct Service {
    const char *name;
    int minutes;
    double price;
};
const Service kServices[] = {
    {"Genel muayene", 20, 650},
    {"Kontrol muayenesi", 15, 400},
    {"Karma aşı uygulaması", 15, 900},
    {"Kuduz aşısı uygulaması", 15, 600},
    {"İç parazit uygulaması", 10, 450},
    {"Dış parazit uygulaması", 10, 550},
    {"Mikroçip uygulaması", 10, 500},
    {"Kısırlaştırma (kedi, dişi)", 90, 4500},
    {"Kısırlaştırma (köpek, erkek)", 90, 5500},
    {"Diş taşı temizliği", 60, 3200},
    {"Tırnak kesimi", 10, 200},
    {"Kulak temizliği", 15, 350},
    {"Hemogram", 10, 750},
    {"Biyokimya paneli", 10, 1400},
    {"Röntgen (tek poz)", 20, 950},
    {"Abdominal ultrason", 30, 1300},
    {"Serum tedavisi", 45, 800},
    {"Yatılı tedavi (günlük)", 60, 1800},
    {"Ev ziyareti", 60, 1500},
    {"Pansuman", 15, 300},
};

// retail is copied to isRetailProduct, and cost is the centre from which the unit cost is varied.
// The unit also decides the minimum level: 100 for millilitres and grams, 5 for the others.
struct StockKind {
    const char *name, *category, *brand;
    StockUnit unit;
    double cost;
    bool retail;
};
const StockKind kStockKinds[] = {
    {"Renal kedi maması 2 kg", "Mama", "Royal Canin", StockUnit::piece, 780, true},
    {"i/d sindirim köpek maması 1,5 kg", "Mama", "Hill's", StockUnit::piece, 690, true},
    {"Kedi ödül maması 60 g", "Mama", "Dreamies", StockUnit::piece, 45, true},
    {"Bentonit kedi kumu 10 L", "Aksesuar", "Pati", StockUnit::piece, 160, true},
    {"Amoksisilin 250 mg tablet", "İlaç", "Synulox", StockUnit::box, 210, false},
    {"Meloksikam 1,5 mg/ml 10 ml", "İlaç", "Metacam", StockUnit::piece, 240, true},
    {"Kuduz aşısı (tek doz)", "Aşı", "Nobivac", StockUnit::piece, 150, false},
    {"Karma aşı DHPPi+L", "Aşı", "Vanguard", StockUnit::piece, 260, false},
    {"Steril eldiven (50'li)", "Sarf malzeme", "Beybi", StockUnit::box, 180, false},
    {"Laktatlı Ringer 500 ml", "Sarf malzeme", "Polifarma", StockUnit::piece, 38, false},
    {"Sütür PGA 2/0", "Sarf malzeme", "Doğsan", StockUnit::piece, 65, false},
    {"IV kateter 22G", "Sarf malzeme", "Vasofix", StockUnit::piece, 22, false},
    {"Propofol 10 mg/ml", "İlaç", "Propofol-Lipuro", StockUnit::milliliter, 3.5, false},
    {"Pire ve kene tasması", "Antiparaziter", "Seresto", StockUnit::piece, 720, true},
    {"Bravecto 10-20 kg", "Antiparaziter", "MSD", StockUnit::piece, 850, true},
    {"Klorheksidinli şampuan 250 ml", "Bakım", "Vetruus", StockUnit::piece, 190, true},
    {"Gazlı bez 10x10", "Sarf malzeme", "Hayat", StockUnit::box, 55, false},
    {"Yüzey dezenfektanı 5 L", "Sarf malzeme", "Sanosil", StockUnit::liter, 95, false},
    {"Ağız bakım jeli 50 g", "Bakım", "Logic", StockUnit::gram, 4.2, true},
    {"Kedi kumu karbonlu 5 kg", "Aksesuar", "Ever Clean", StockUnit::kilogram, 48, true},
};

const char *const kSupplierCities[] = {"İstanbul", "Ankara", "İzmir",   "Bursa",     "Antalya",
                                       "Konya",    "Adana",  "Kocaeli", "Eskişehir", "Kayseri"};
const char *const kSupplierKinds[] = {"Veteriner Ecza Deposu", "Vet Medikal", "Pet Gıda Dağıtım",
                                      "Medikal Sarf Malzeme", "Laboratuvar Ürünleri"};
// Supplier names typed on items bought outside the supplier list; none is a supplier's name.
const char *const kUnlistedSuppliers[] = {"Semt eczanesi", "Elden alım", ""};
const char *const kTaxOffices[] = {"Kadıköy", "Göztepe", "Kozyatağı", "Beşiktaş", "Ulus", "Konak"};
const char *const kPaymentMethods[] = {"Nakit", "Kredi kartı", "Banka kartı", "Havale/EFT"};

// The role is compared by its Turkish label, so the labels here and in users() must stay the same.
// A label not known here, the owner's included, gets the short staff list; users() therefore
// handles the owner before it calls this. The lists are built once and returned by reference,
// which stays valid until the program ends.
const std::vector<UserPermission> &permissionsOf(const QString &role) {
    using P = UserPermission;
    // Starts from all permissions and leaves two out, so a permission added to the enum goes to
    // managers by itself. The loop needs the enum values to run from 0 to kUserPermissionCount - 1
    // without gaps.
    static const std::vector<P> kManager = [] {
        std::vector<P> out;
        for (int i = 0; i < kUserPermissionCount; ++i) {
            const auto p = static_cast<P>(i);
            if (p != P::usersManage && p != P::settingsView) out.push_back(p);
        }
        return out;
    }();
    static const std::vector<P> kReception = {
        P::dashboardView, P::appointmentsView, P::appointmentsManage, P::appointmentsAllStaff,
        P::customersView, P::customersManage,  P::cashView,           P::cashManage,
        P::stockView,     P::ticketsView,      P::ticketsManage,      P::suppliersView};
    static const std::vector<P> kStaff = {P::dashboardView, P::appointmentsView, P::appointmentsManage,
                                          P::customersView};
    if (role == u("Yönetici")) return kManager;
    if (role == u("Resepsiyon")) return kReception;
    return kStaff;
}

// ---- Plan: how many records of each kind a total gives.

struct Plan {
    // Two of these counts are not final sizes: movements gets the stock uses of the surgeries on
    // top, and cashEntries one internal entry for each filled financial transfer. The cash
    // categories have no count here, since their list is fixed.
    int suppliers, stockItems, services, staff, users, plans, accounts;
    int customers, appointments, examinations, vaccinations, prescriptions, vitals, labs, imaging;
    int hospitalizations, surgeries, tickets, cashEntries, financialTransfers, loyalty, reminders;
    int movements, stockTransfers, staffLedger, supplierLedger;
};

// share takes a percentage of the total, rounds it and keeps at least the minimum. For 100000 this
// gives 7000 customers, 20000 appointments, 166 stock items, 25 services and 7 staff. The
// percentages add up to about 101.6 and the lists without a share come on top, so the state ends
// near the total and not exactly on it. The minimums matter for tiny totals: they keep every list
// that later steps pick from filled.
Plan planFor(int total) {
    const auto share = [total](double percent, int minimum) {
        return std::max(minimum, static_cast<int>(std::lround(total * percent / 100.0)));
    };
    Plan p{};
    p.suppliers = std::max(3, total / 9000);
    p.stockItems = std::max(6, total / 600);
    // Between 6 and three times the service table, so 60 at most. Three rounds are what the names
    // in services() can tell apart: plain, weekend and home visit.
    p.services = std::clamp(total / 4000, 6, static_cast<int>(std::size(kServices)) * 3);
    p.staff = std::max(4, total / 14000);
    p.users = std::max(4, 3 + total / 40000);
    p.plans = 3;
    p.accounts = std::max(3, 3 + total / 100000);
    p.customers = share(7.0, 3);
    p.appointments = share(20.0, 3);
    p.examinations = share(8.0, 2);
    p.vaccinations = share(7.0, 2);
    p.prescriptions = share(4.0, 2);
    p.vitals = share(5.0, 2);
    p.labs = share(2.0, 2);
    p.imaging = share(1.0, 2);
    p.hospitalizations = share(0.5, 3);
    p.surgeries = share(0.5, 3);
    p.tickets = share(13.0, 3);
    p.cashEntries = share(12.0, 4);
    p.financialTransfers = share(0.3, 2);
    p.loyalty = share(3.0, 2);
    p.reminders = share(4.0, 2);
    p.movements = share(8.0, 2);
    p.stockTransfers = share(0.3, 2);
    p.staffLedger = share(4.0, 2);
    p.supplierLedger = share(2.0, 2);
    return p;
}

// ---- The generator

struct Actor {
    QString userId;
    QString name;
};

// Refers to the owner by position, which stays right because the customer list is neither sorted
// nor shortened after customers() has filled it.
struct Pet {
    int customer;  // index in the store's customers
    QString id;
};

// Works on a borrowed store that must outlive it, and is meant for one run: the lookup tables
// below are filled as the steps go and are not emptied at the start of run.
class Generator {
public:
    // The store's sequence is read here, before run clears the store, so the new ids continue from
    // the number the store had reached, whatever clearing does to it.
    Generator(AppStore &store, bool full, std::uint64_t seed)
        : s_(store), full_(full), rng_(seed), sequence_(store.sequence()) {}

    // The order of the calls is a chain of needs. Stock needs suppliers and branches, services
    // need stock for their recipes, staff need services, users need staff, and from then on
    // records need a user as their author. Prescriptions look up examinations, tickets bill
    // appointments and surgeries, cash entries follow ticket payments, and movements collect what
    // the surgeries used. Moving a step ahead of one it reads from leaves it picking from an empty
    // list or missing its links.
    void run(int total) {
        const Plan plan = planFor(total);
        s_._clearState();
        branches();
        suppliers(plan.suppliers);
        stock(plan.stockItems);
        services(plan.services);
        staff(plan.staff);
        users(plan.users);
        membershipPlans(plan.plans);
        accounts(plan.accounts);
        customers(plan.customers);
        appointments(plan.appointments);
        examinations(plan.examinations);
        vaccinations(plan.vaccinations);
        prescriptions(plan.prescriptions);
        vitals(plan.vitals);
        labResults(plan.labs);
        imaging(plan.imaging);
        hospitalizations(plan.hospitalizations);
        surgeries(plan.surgeries);
        tickets(plan.tickets);
        cashCategories();
        cashEntries(plan.cashEntries);
        financialTransfers(plan.financialTransfers);
        loyalty(plan.loyalty);
        reminders(plan.reminders);
        movements(plan.movements);
        stockTransfers(plan.stockTransfers);
        staffLedger(plan.staffLedger);
        supplierLedger(plan.supplierLedger);
        settings();
        // Past every id used, as after the store made them itself.
        while (s_.sequence() < sequence_) s_.nextId("sequence");
    }

private:
    // ---- Small helpers

    QString id(const char *prefix, const LocalDateTime &at) {
        // Each call uses up one sequence number and one random draw, even when the id is then
        // thrown away. The sequence number is what keeps ids with the same prefix and time apart;
        // the random part alone could repeat.
        return AppStore::formatRecordId(prefix, at.toEpochMicros(), sequence_++,
                                        static_cast<std::uint32_t>(rng_.below(0xFFFFFF)));
    }
    // The argument is worked out before the call, so its draws and sequence numbers are used up
    // whether or not the value is kept. Blocks under if (full_) are different: they draw only in
    // full mode, so the two modes part ways there even with the same seed.
    template <class T>
    std::optional<T> opt(T value) const {
        return full_ ? std::optional<T>(std::move(value)) : std::nullopt;
    }
    std::optional<QString> optUser(const Actor &actor) const { return opt(actor.userId); }
    // Names are plain strings and not optionals, so the sparse mode leaves them empty where
    // optUser gives no value.
    QString byName(const Actor &actor) const { return full_ ? actor.name : QString(); }

    // A day of the four years the clinic has records for; offsets past the end are the weeks ahead.
    LocalDateTime day(int offset) const { return kFirstDay.addDays(offset); }
    int dayCount() const { return kDays; }
    // Offsets run from 0 to 1460, which is 2022-03-07 to 2026-03-06.
    LocalDateTime randomDay() { return day(rng_.below(kDays)); }
    // A working time on that day, on the quarter hour.
    LocalDateTime slot(const LocalDateTime &d) {
        // Only the date of d is used; its time of day is replaced. The result lies between 9:00
        // and 18:45 and can therefore be earlier than d itself when d carries a later time.
        return LocalDateTime(d.year(), d.month(), d.day(), rng_.between(9, 18), 15 * rng_.below(4));
    }
    // A time stamped by the program: seconds and microseconds.
    LocalDateTime stamp(const LocalDateTime &t) { return t.addMicros(rng_.below(60'000'000)); }
    // The result is at least minMinutes after t and less than one minute beyond maxMinutes, so
    // later(t, 0, 60) does not fall before t. Chains of dates in the records rely on this for
    // their order. The minutes are widened before they become microseconds, because 36 minutes
    // would already overflow a 32-bit int.
    LocalDateTime later(const LocalDateTime &t, int minMinutes, int maxMinutes) {
        return t.addMicros(static_cast<std::int64_t>(rng_.between(minMinutes, maxMinutes)) * 60'000'000 +
                           rng_.below(60'000'000));
    }

    QString personName() { return u(rng_.pick(kFirstNames)) + QLatin1Char(' ') + u(rng_.pick(kLastNames)); }
    // Gives the shape 05xx xxx xx xx with the third and fourth digits between 30 and 59. Numbers
    // are not checked against each other, so two people may share one.
    QString phone() {
        return QStringLiteral("05%1 %2 %3 %4")
            .arg(rng_.between(30, 59))
            .arg(rng_.digits(3), rng_.digits(2), rng_.digits(2));
    }
    QString address() {
        return u(rng_.pick(kStreets)) +
               QStringLiteral(" No: %1/%2, ").arg(rng_.between(1, 180)).arg(rng_.between(1, 12)) +
               u(rng_.pick(kDistricts)) + QStringLiteral(" / İstanbul");
    }
    // Makes an address from a name by lower-casing it and swapping the Turkish letters for ASCII
    // ones; a space becomes a dot. QString lower-cases by Unicode rules and not by locale, so İ
    // turns into i followed by a combining dot, which is dropped below: "İrem" gives "irem". The
    // number from 0 to 99 makes equal addresses rarer but does not rule them out.
    QString emailOf(const QString &name) {
        QString local;
        for (QChar c : name.toLower()) {
            switch (c.unicode()) {
                case 0x0131:
                    local += QLatin1Char('i');
                    break;  // ı
                case 0x011F:
                    local += QLatin1Char('g');
                    break;  // ğ
                case 0x00FC:
                    local += QLatin1Char('u');
                    break;  // ü
                case 0x015F:
                    local += QLatin1Char('s');
                    break;  // ş
                case 0x00F6:
                    local += QLatin1Char('o');
                    break;  // ö
                case 0x00E7:
                    local += QLatin1Char('c');
                    break;  // ç
                case 0x0307:
                    break;  // the dot that lower-casing İ leaves
                case ' ':
                    local += QLatin1Char('.');
                    break;
                default:
                    local += c;
            }
        }
        static const char *const kDomains[] = {"gmail.com", "hotmail.com", "outlook.com", "yandex.com"};
        return local + QString::number(rng_.below(100)) + QLatin1Char('@') + QLatin1String(rng_.pick(kDomains));
    }
    // 64 random hex digits in the shape of a SHA-256 value, not the digest of anything. Code that
    // compares a hash with real file bytes or a password will not find a match.
    QString sha256() { return rng_.hex(64); }

    // Any user may be the author, inactive ones too. users() must have run, and the reference
    // stays valid because actors_ does not grow after that.
    const Actor &actor() { return rng_.pick(actors_); }
    // Draws among the staff who work in the branch, including those for whom it is the second one.
    // If the branch is unknown or has nobody, the first staff member is the answer and nothing is
    // drawn. With at least four staff spread over three branches in turn, each branch has someone.
    const QString &staffIn(const QString &branchId) {
        const auto found = staffByBranch_.constFind(branchId);
        if (found == staffByBranch_.constEnd() || found->isEmpty()) return staffIds_.front();
        return (*found)[rng_.below(static_cast<int>(found->size()))];
    }
    // The id must be one that staff() registered: operator[] would add an entry with an empty
    // branch for any other.
    const QString &branchOfStaff(const QString &staffId) { return staffBranch_[staffId]; }
    // Customers are not all equally busy: the low indices come back more often.
    int busyCustomer() {
        const int n = static_cast<int>(s_.customers.size());
        // Raising a number below 1 to the power 1.6 pulls it towards 0: a draw of 0.5 becomes
        // about 0.33, so half of the calls land in the first third of the customers. For 1000
        // customers that draw gives index 329. The min guards against a product that rounds up to
        // n. There has to be at least one customer, or the index would be -1.
        return std::min(n - 1, static_cast<int>(std::floor(n * std::pow(rng_.unit(), 1.6))));
    }
    // A patient comes back: each pet drawn keeps the next few records of a kind, so that pets have several
    // examinations, vaccinations, prescriptions, vitals and lab results. Operations and stays are rarer:
    // `returning` false draws a new pet for each.
    const Pet &pet(bool returning = true) {
        // The run is shared by all the record kinds, so one that is unfinished when examinations()
        // ends goes on with the first vaccinations. With `returning` false the run is neither used
        // nor continued: it is set to 0, and the next ordinary call draws afresh.
        if (returning && petRunLeft_ > 0 && lastPet_ < pets_.size()) {
            --petRunLeft_;
            return pets_[lastPet_];
        }
        lastPet_ = static_cast<std::size_t>(rng_.below(static_cast<int>(pets_.size())));
        // between(1, 4) is the length of the whole run, and this call already uses one of it, so 0
        // to 3 more follow.
        petRunLeft_ = returning ? rng_.between(1, 4) - 1 : 0;
        return pets_[lastPet_];
    }
    // Another staff member of the branch than `other`, or none when the branch has no second one.
    QString otherStaffIn(const QString &branchId, const QString &other) {
        // Draws up to eight times and does not search the list. With two staff members, eight
        // misses in a row happen about once in 256 calls, and then the answer is empty although a
        // second person exists. In a branch with just one it ends empty after all eight tries.
        for (int tries = 0; tries < 8; ++tries)
            if (const QString &candidate = staffIn(branchId); candidate != other) return candidate;
        return {};
    }
    // A surgery's use of a stock item: a stock-out movement of its branch, and the balance lowered by it
    // (first topped up, as a purchase would, so that it never falls below zero).
    void surgeryUse(const VeterinarySurgeryRecord &r, const StockItem &item, double quantity, const LocalDateTime &at) {
        // Finds the one balance of this item in the surgery's branch. With 3 in stock and 5 used,
        // 20 is added first and 18 remains; a quantity up to 20 is covered by this one top-up.
        for (const auto &balance : s_.branchStockBalances) {
            if (balance->stockItemId != item.id || balance->branchId != r.branchId) continue;
            if (balance->quantity < quantity) balance->quantity += 20;
            balance->quantity -= quantity;
        }
        // stock() sets the item's quantity to the sum over its branches. The sum is taken anew
        // here so that this still holds after the balance has changed.
        double sum = 0;
        for (const auto &balance : s_.branchStockBalances)
            if (balance->stockItemId == item.id) sum += balance->quantity;
        for (const auto &stockItem : s_.stockItems)
            if (stockItem->id == item.id) stockItem->quantity = sum;
        auto m = std::make_shared<StockMovement>();
        m->createdAt = at;
        m->id = id("movement", at);
        m->branchId = r.branchId;
        m->stockItemId = item.id;
        m->type = StockMovementType::stockOut;
        m->quantity = quantity;
        m->reason = u("Operasyon/Cerrahi • ") + r.id + u(" • kullanım");
        m->createdByUserId = optUser(actor());
        m->unitCostSnapshot = item.unitCost;
        // Kept aside because movements() builds its list from scratch and assigns it over the
        // store's; a movement put into the store now would be lost. The id is made here, so its
        // sequence number belongs to the time of the surgery step.
        surgeryMovements_.push_back(std::move(m));
    }
    // Answers an empty string when the customer has no profile with this id; the caller puts its
    // own text in place of an empty name.
    QString petName(const Pet &p) const {
        for (const CustomerLinkedProfile &profile : s_.customers[static_cast<std::size_t>(p.customer)]->linkedProfiles)
            if (profile.id == p.id) return profile.name;
        return {};
    }
    // Fills what all clinical kinds share and has to come first in each of them, since later lines
    // use r.id for file paths and r.branchId to choose more staff. Branch and staff follow the
    // owner's branch, so a record does not mix branches. createdAt is within a minute of `at`, and
    // updatedAt at most about 91 minutes after that.
    template <class T>
    void clinicalCommon(T &r, const char *prefix, const Pet &p, const LocalDateTime &at) {
        const Customer &owner = *s_.customers[static_cast<std::size_t>(p.customer)];
        const Actor &who = actor();
        r.id = id(prefix, at);
        r.branchId = owner.branchId;
        r.customerId = owner.id;
        r.petProfileId = p.id;
        r.staffId = staffIn(owner.branchId);
        r.isArchived = rng_.chance(0.03);
        r.createdByUserId = optUser(who);
        r.createdByName = byName(who);
        r.createdAt = stamp(at);
        r.updatedAt = later(r.createdAt, 0, 90);
    }
    QString clinicalNote() { return u(rng_.pick(kClinicalNotes)); }
    // The rate is in percent and prices include the tax, which is why cashEntry divides by 1.2 to
    // get the net amount of a 20 percent entry.
    TaxSpec vat(double rate) { return TaxSpec(rate, TaxPriceMode::inclusive, TaxTreatment::taxable); }

    // ---- Lists

    void branches() {
        struct B {
            const char *name, *address, *phone;
        };
        static const B kBranches[] = {
            {"Merkez Klinik – Kadıköy", "Caferağa Mah. Moda Cad. No: 112/3, Kadıköy / İstanbul", "0216 345 67 89"},
            {"Ataşehir Şubesi", "Atatürk Mah. Ertuğrul Gazi Sok. No: 7, Ataşehir / İstanbul", "0216 455 12 30"},
            {"Beşiktaş Şubesi", "Sinanpaşa Mah. Ihlamurdere Cad. No: 41, Beşiktaş / İstanbul", "0212 236 44 10"},
        };
        // The first branch is special: it has a fixed id, is the default, and as branchIds_[0] is
        // later the current branch and the source of stock transfers. The three are created 200
        // days apart, starting 30 days before the first day of records.
        for (int i = 0; i < 3; ++i) {
            auto b = std::make_shared<BusinessBranch>();
            const LocalDateTime created = stamp(day(i * 200).addDays(-30));
            b->id = i == 0 ? QStringLiteral("branch-main") : id("branch", created);
            b->name = u(kBranches[i].name);
            b->address = u(kBranches[i].address);
            b->phone = u(kBranches[i].phone);
            b->isDefault = i == 0;
            b->createdAt = created;
            b->updatedAt = later(created, 5, 600);
            branchIds_.push_back(b->id);
            s_.branches.push_back(std::move(b));
        }
    }

    void suppliers(int count) {
        for (int i = 0; i < count; ++i) {
            auto sp = std::make_shared<SupplierAccount>();
            const LocalDateTime created = stamp(slot(day(rng_.below(200))));
            sp->id = id("supplier", created);
            const int kinds = static_cast<int>(std::size(kSupplierKinds));
            const int cities = static_cast<int>(std::size(kSupplierCities));
            // City and kind together give 50 different names: i = 13 takes the fourth city and the
            // second kind, "Bursa Vet Medikal". From i = 50 on a number is added, starting with 2,
            // so names stay unique. Stock items and cash entries refer to suppliers by name as
            // well, so equal names would be ambiguous there.
            sp->name = u(kSupplierCities[i % cities]) + QLatin1Char(' ') + u(kSupplierKinds[(i / cities) % kinds]);
            if (i >= cities * kinds) sp->name += QStringLiteral(" %1").arg(i / (cities * kinds) + 1);
            sp->phone = QStringLiteral("0%1 %2 %3 %4")
                            .arg(rng_.pick({212, 216, 312, 232, 224}))
                            .arg(rng_.digits(3), rng_.digits(2), rng_.digits(2));
            sp->address = address();
            sp->taxOffice = u(rng_.pick(kTaxOffices));
            sp->taxNumber = rng_.digits(10);
            sp->notes =
                rng_.chance(0.5) ? u("Siparişler salı ve cuma günleri teslim ediliyor. Vade 30 gün.") : QString();
            sp->isActive = rng_.chance(0.9);
            sp->createdAt = created;
            sp->updatedAt = later(created, 10, 90'000);
            s_.suppliers.push_back(std::move(sp));
        }
    }

    void stock(int count) {
        for (int i = 0; i < count; ++i) {
            const StockKind &kind = kStockKinds[i % std::size(kStockKinds)];
            auto item = std::make_shared<StockItem>();
            const LocalDateTime created = stamp(slot(day(rng_.below(300))));
            item->id = id("stock", created);
            item->name = u(kind.name);
            // The 20 kinds repeat for larger stocks: item 20 is the first kind again, marked as
            // batch 2.
            if (i >= static_cast<int>(std::size(kStockKinds)))
                item->name += QStringLiteral(" – parti %1").arg(i / static_cast<int>(std::size(kStockKinds)) + 1);
            item->category = u(kind.category);
            item->brand = u(kind.brand);
            item->barcode = QStringLiteral("869") + rng_.digits(10);
            item->unit = kind.unit;
            item->minimumLevel = kind.unit == StockUnit::milliliter || kind.unit == StockUnit::gram ? 100 : 5;
            // The unit cost varies from 10 percent below the table to 20 above it. The sale price
            // is then 1.3 to 1.8 times that rounded cost, so an item is not sold below cost.
            item->unitCost = money(kind.cost * rng_.real(0.9, 1.2));
            item->salePrice = money(item->unitCost * rng_.real(1.3, 1.8));
            item->purchaseTaxSpec = vat(rng_.chance(0.5) ? 10 : 20);
            item->saleTaxSpec = vat(20);
            item->isRetailProduct = kind.retail;
            // With every optional set, the item carries both the name and the id of one supplier.
            // Otherwise it gets a typed name that is on no supplier's account, so that the missing
            // id agrees with the name.
            if (full_) {
                const SupplierAccount &supplier = *rng_.pick(s_.suppliers);
                item->supplier = supplier.name;
                item->supplierId = supplier.id;
            } else {
                item->supplier = u(rng_.pick(kUnlistedSuppliers));
            }
            item->notes = rng_.chance(0.3) ? u("Buzdolabında (+2/+8 °C) saklanmalı.") : QString();
            item->isActive = rng_.chance(0.95);
            item->updatedAt = later(created, 60, 2'000'000);
            // One balance in every branch; the item holds their sum.
            double sum = 0;
            for (const QString &branchId : branchIds_) {
                auto balance = std::make_shared<BranchStockBalance>();
                // The id is put together from branch and item and takes no sequence number, so
                // each pair has exactly one possible balance id.
                balance->id = QStringLiteral("branch-stock-") + branchId + QLatin1Char('-') + item->id;
                balance->branchId = branchId;
                balance->stockItemId = item->id;
                balance->quantity = rng_.between(0, 60);
                balance->minimumLevel = item->minimumLevel;
                balance->updatedAt = item->updatedAt;
                sum += balance->quantity;
                s_.branchStockBalances.push_back(std::move(balance));
            }
            item->quantity = sum;
            s_.stockItems.push_back(std::move(item));
        }
    }

    void services(int count) {
        const int kinds = static_cast<int>(std::size(kServices));
        for (int i = 0; i < count; ++i) {
            const Service &kind = kServices[i % kinds];
            auto sv = std::make_shared<ServiceItem>();
            sv->id = id("service", stamp(slot(day(rng_.below(60)))));
            sv->name = u(kind.name);
            // i / kinds is the round: none of the names is changed in round 0, round 1 is the
            // weekend variant and any later one the home visit.
            if (i >= kinds) sv->name += i / kinds == 1 ? u(" (hafta sonu)") : u(" (ev ziyareti)");
            sv->durationMinutes = kind.minutes;
            // The division is an integer one, so the surcharge goes up by a quarter per round: a
            // 650 service costs 812.5 at the weekend and 975 as a home visit. The loyal, VIP and
            // labour amounts below all follow from this price.
            sv->standardPrice = kind.price * (1 + i / kinds * 0.25);
            sv->loyalPrice = money(sv->standardPrice * 0.95);
            sv->vipPrice = money(sv->standardPrice * 0.9);
            sv->taxSpec = vat(20);
            sv->laborCost = money(sv->standardPrice * 0.2);
            if (full_) {
                // One to three recipe lines are drawn independently, so a stock item can come up
                // twice in a recipe.
                for (int k = rng_.between(1, 3); k > 0; --k)
                    sv->recipe.push_back({rng_.pick(s_.stockItems)->id, oneDecimal(rng_.real(0.5, 3))});
            }
            // The first round is active without a draw; the weekend and home visit variants are
            // inactive in about 30 percent of cases. Appointments draw from all services, the
            // inactive ones too.
            sv->isActive = i < kinds || rng_.chance(0.7);
            s_.services.push_back(std::move(sv));
        }
    }

    void staff(int count) {
        static const char *const kTitles[] = {"Veteriner Hekim", "Veteriner Hekim", "Veteriner Teknikeri",
                                              "Veteriner Sağlık Teknisyeni"};
        for (int i = 0; i < count; ++i) {
            auto m = std::make_shared<StaffMember>();
            m->id = id("staff", stamp(slot(day(rng_.below(400)))));
            // The title is the first choice because the "Dr. " in the name, the salary and the
            // commission all depend on it. Two of the four entries are the same, so the first two
            // of each four staff members are vets.
            m->title = u(kTitles[i % std::size(kTitles)]);
            m->name = (m->title == u("Veteriner Hekim") ? QStringLiteral("Dr. ") : QString()) + personName();
            m->phone = phone();
            m->notes = rng_.chance(0.4) ? u("Cerrahi ve ortopedi vakalarına bakıyor.") : QString();
            m->monthlySalary = m->title == u("Veteriner Hekim") ? 65000 : 38000;
            m->serviceCommissionPercent = m->title == u("Veteriner Hekim") ? 10 : 5;
            m->productCommissionPercent = 3;
            // Four services are drawn and repeated ones skipped, so a staff member ends with one
            // to four different ones.
            if (full_)
                for (int k = 0; k < 4; ++k)
                    if (const QString &serviceId = rng_.pick(s_.services)->id; !m->serviceIds.contains(serviceId))
                        m->serviceIds.append(serviceId);
            // Every branch has staff; some work in a second one.
            const QString &home = branchIds_[static_cast<std::size_t>(i) % branchIds_.size()];
            m->branchIds = {home};
            // A second branch is tried for a quarter of the staff, but the draw can hit the home
            // branch again and is then dropped, so about one in six really has two.
            if (rng_.chance(0.25)) {
                const QString &second = rng_.pick(branchIds_);
                if (second != home) m->branchIds.append(second);
            }
            m->isActive = i < 6 || rng_.chance(0.85);
            // Registers the new member in all the tables that staffIn, branchOfStaff and the
            // reminder texts read. staffBranch_ knows only the home branch, while staffByBranch_
            // lists a member under each branch he works in.
            staffIds_.push_back(m->id);
            staffBranch_.insert(m->id, home);
            for (const QString &b : m->branchIds) staffByBranch_[b].append(m->id);
            staffNames_.insert(m->id, m->name);
            s_.staff.push_back(std::move(m));
        }
    }

    void users(int count) {
        for (int i = 0; i < count; ++i) {
            auto user = std::make_shared<AppUser>();
            const LocalDateTime created = stamp(slot(day(rng_.below(30))));
            // The first user has a fixed id and, below, a fixed user name, so other code can find
            // the owner whatever the seed. The first three roles are fixed as well; from the
            // fourth on every third user is at reception and the others are staff: i = 3 and 6 are
            // reception, 4 and 5 staff.
            user->id = i == 0 ? QStringLiteral("user-owner") : id("user", created);
            user->role = i == 0   ? u("İşletme sahibi")
                         : i == 1 ? u("Yönetici")
                         : i == 2 ? u("Resepsiyon")
                                  : (i % 3 == 0 ? u("Resepsiyon") : u("Personel"));
            // Users are paired with staff in order, starting over when there are more users than
            // staff. The first three keep a name of their own; from the fourth on the user has the
            // name of the staff member he is linked to.
            const QString &staffId = staffIds_[static_cast<std::size_t>(i) % staffIds_.size()];
            user->name = i < 3 ? personName() : staffNames_.value(staffId);
            user->username = QStringLiteral("kullanici%1").arg(i + 1);
            if (i == 0) user->username = QStringLiteral("yonetici");
            user->passwordHash = sha256();
            user->passwordSalt = rng_.hex(32);
            user->linkedStaffId = opt(staffId);
            if (full_) {
                user->cloudEmail = emailOf(user->name);
                // Has the 8-4-4-4-12 layout of a random UUID: the fixed 4 marks the version and
                // the fixed a the variant, so a parser that checks these digits accepts it.
                user->cloudAuthUserId = QStringLiteral("%1-%2-4%3-a%4-%5")
                                            .arg(rng_.hex(8), rng_.hex(4), rng_.hex(3), rng_.hex(3), rng_.hex(12));
                user->cloudProvisioned = true;
            }
            // A day among the last 20 of the period, 2026-02-15 to 2026-03-06.
            user->lastLoginAt = opt(stamp(slot(day(dayCount() - 1 - rng_.below(20)))));
            if (user->role == u("İşletme sahibi"))
                user->permissions = UserPermissionSet::all();
            else
                for (UserPermission p : permissionsOf(user->role)) user->permissions.insert(p);
            user->isActive = i < 4 || rng_.chance(0.8);
            // Inactive users are added as well, so records can have an author who has since been
            // switched off.
            actors_.push_back({user->id, user->name});
            s_.users.push_back(std::move(user));
        }
    }

    void membershipPlans(int count) {
        struct P {
            const char *name;
            int days;
            double price, discount;
            int bonus;
            const char *description;
        };
        static const P kPlans[] = {
            {"Yıllık Sağlık Paketi", 365, 4800, 15, 200,
             "Yıllık karma ve kuduz aşıları, iki genel muayene ve bir hemogram dahil."},
            {"Aşı Takip Üyeliği", 365, 2400, 10, 100, "Aşı takvimi takibi ve aşılarda indirim."},
            {"Kedi Bakım Paketi", 180, 1800, 10, 50, "Altı ay boyunca iç ve dış parazit uygulamaları."},
        };
        for (int i = 0; i < count; ++i) {
            // The plan count equals the length of this table; a larger count would repeat names
            // and prices under new ids.
            const P &kind = kPlans[i % std::size(kPlans)];
            auto plan = std::make_shared<MembershipPlan>();
            plan->id = id("membership", stamp(slot(day(rng_.below(90)))));
            plan->name = u(kind.name);
            plan->durationDays = kind.days;
            plan->price = kind.price;
            plan->discountPercent = kind.discount;
            plan->bonusPoints = kind.bonus;
            plan->description = u(kind.description);
            s_.membershipPlans.push_back(std::move(plan));
        }
    }

    void accounts(int count) {
        struct A {
            const char *name;
            FinancialAccountType type;
            const char *bank;
            double limit;
        };
        static const A kAccounts[] = {
            {"Ticari vadesiz hesap", FinancialAccountType::bankAccount, "Ziraat Bankası", 0},
            {"POS hesabı", FinancialAccountType::debitCard, "Türkiye İş Bankası", 0},
            {"Şirket kredi kartı", FinancialAccountType::creditCard, "Garanti BBVA", 150000},
            {"Kredili mevduat hesabı", FinancialAccountType::overdraft, "Yapı Kredi", 50000},
        };
        for (int i = 0; i < count; ++i) {
            // Accounts follow the table in order, so the first is always the bank account.
            // financialTransfers() uses accountIds_[0] as its source because of that.
            const A &kind = kAccounts[i % std::size(kAccounts)];
            auto a = std::make_shared<FinancialAccount>();
            const LocalDateTime created = stamp(slot(day(rng_.below(60))));
            a->id = id("financial-account", created);
            a->name = u(kind.name);
            a->type = kind.type;
            a->bankName = u(kind.bank);
            // TR and 24 digits, the length of a Turkish IBAN. The check digits are drawn like the
            // others and not computed, so a checksum test will usually refuse it.
            a->iban = QStringLiteral("TR%1 %2 %3 %4 %5 %6 %7")
                          .arg(rng_.digits(2), rng_.digits(4), rng_.digits(4), rng_.digits(4), rng_.digits(4),
                               rng_.digits(4), rng_.digits(2));
            // Only the two card types have last digits, and only for them are digits drawn; the
            // others keep an empty string.
            a->lastFour = kind.type == FinancialAccountType::creditCard || kind.type == FinancialAccountType::debitCard
                              ? rng_.digits(4)
                              : QString();
            a->openingBalance = money(rng_.real(0, 250000));
            a->creditLimit = kind.limit;
            a->notes = rng_.chance(0.5) ? u("Kira ve tedarikçi ödemeleri bu hesaptan yapılıyor.") : QString();
            a->createdAt = created;
            a->updatedAt = later(created, 1, 5000);
            accountIds_.push_back(a->id);
            s_.financialAccounts.push_back(std::move(a));
        }
    }

    void customers(int count) {
        for (int i = 0; i < count; ++i) {
            auto c = std::make_shared<Customer>();
            const LocalDateTime created = stamp(slot(randomDay()));
            c->id = id("customer", created);
            // The main branch gets 55 percent directly and a third of the rest through the pick,
            // about 70 percent in all; the other two share what remains.
            c->branchId = rng_.chance(0.55) ? branchIds_[0] : rng_.pick(branchIds_);
            c->name = personName();
            c->phone = phone();
            c->email = rng_.chance(0.6) ? emailOf(c->name) : QString();
            c->address = rng_.chance(0.7) ? address() : QString();
            c->source = u(rng_.pick(kCustomerSources));
            c->preferredStaffId = opt(staffIn(c->branchId));
            c->birthDate = opt(LocalDateTime(rng_.between(1955, 2004), rng_.between(1, 12), rng_.between(1, 28)));
            // Gives 70 percent standard, 21 percent loyal and 9 percent VIP customers. The group
            // later decides which of the service's three prices an appointment takes.
            c->group = rng_.chance(0.7) ? CustomerGroup::standard
                                        : (rng_.chance(0.7) ? CustomerGroup::loyal : CustomerGroup::vip);
            c->notes = u(rng_.pick(kCustomerNotes));
            c->preferences = u(rng_.pick(kPreferences));
            c->allergies = u(rng_.pick(kOwnerAllergies));
            c->marketingConsent = rng_.chance(0.4);
            c->whatsAppConsent = rng_.chance(0.8);
            c->reminderEnabled = rng_.chance(0.9);
            c->isArchived = rng_.chance(0.04);
            // Filled by the mode alone and not by isArchived, so in full mode customers who are
            // not archived have this date too.
            c->archivedAt = opt(later(created, 60 * 24 * 30, 60 * 24 * 700));
            c->loyaltyPoints = rng_.between(0, 900);
            if (full_) {
                const MembershipPlan &plan = *rng_.pick(s_.membershipPlans);
                c->membershipName = plan.name;
                c->membershipPlanId = plan.id;
                c->membershipStartedAt = stamp(slot(created.addDays(rng_.between(0, 200))));
                // The end follows from the start and the length of the same plan that gave the
                // name and id, so the four membership fields agree.
                c->membershipValidUntil = c->membershipStartedAt->addDays(plan.durationDays);
                for (int k = rng_.between(1, 2); k > 0; --k) {
                    const QString tag = u(rng_.pick(kTags));
                    if (!c->tags.contains(tag)) c->tags.append(tag);
                }
                for (int k = rng_.between(1, 2); k > 0; --k) {
                    const LocalDateTime at = later(created, 60, 60 * 24 * 600);
                    c->timelineNotes.push_back({id("note", at), u(rng_.pick(kTimelineNotes)), at, rng_.chance(0.2)});
                }
                // A small thumbnail: photos are stored in the document itself.
                QByteArray bytes(rng_.between(400, 900), Qt::Uninitialized);
                // Random bytes and not a picture: they have the size of a small thumbnail and give
                // the stored photo field something to carry, but no image reader will decode them.
                for (char &b : bytes) b = static_cast<char>(rng_.below(256));
                const LocalDateTime photoAt = later(created, 5, 60 * 24 * 300);
                c->photos.push_back({id("photo", photoAt), bytes, u(rng_.pick(kPhotoLabels)),
                                     static_cast<ClientPhotoCategory>(rng_.below(4)), photoAt});
                c->customPrices.emplace_back(rng_.pick(s_.services)->id, money(rng_.real(300, 900)));
                c->sectorData = {
                    {QStringLiteral("clinicPreferences"), u(rng_.pick(kPreferences))},
                    {QStringLiteral("ownerInstructions"), u("Günde iki öğün yaş mama; ilaçları sabah veriliyor.")}};
            }
            const int petCount = rng_.chance(0.7) ? 1 : rng_.between(2, 3);
            for (int k = 0; k < petCount; ++k) c->linkedProfiles.push_back(petProfile(created));
            c->createdAt = created;
            c->updatedAt = later(created, 1, 60 * 24 * 400);
            // i is the customer's position only because the list was empty before the first turn
            // and each turn adds one customer. The customer itself is moved into the store two
            // lines below, so c must not be used after that.
            for (const CustomerLinkedProfile &p : c->linkedProfiles) pets_.push_back({i, p.id});
            customerNames_.insert(c->id, c->name);
            s_.customers.push_back(std::move(c));
        }
    }

    CustomerLinkedProfile petProfile(const LocalDateTime &ownerCreated) {
        CustomerLinkedProfile p;
        const LocalDateTime at = later(ownerCreated, 0, 60 * 24 * 200);
        const Species &species = rng_.pick(kSpecies);
        p.id = id("linked-profile", at);
        p.name = u(rng_.pick(kPetNames));
        p.profileType = QStringLiteral("pet");
        if (full_) {
            const bool deceased = rng_.chance(0.05);
            const LocalDateTime born(rng_.between(2010, 2025), rng_.between(1, 12), rng_.between(1, 28));
            // The fields are text pairs in a fixed order, numbers and dates included: the weight
            // has one decimal, and the birth date is the first ten characters of the ISO text. The
            // name stands here a second time and must equal p.name.
            p.fields = {
                {QStringLiteral("name"), p.name},
                {QStringLiteral("species"), u(species.name)},
                {QStringLiteral("breed"), u(species.breeds[rng_.below(6)])},
                {QStringLiteral("sex"), rng_.chance(0.5) ? u("Dişi") : u("Erkek")},
                {QStringLiteral("birthDate"), QString::fromLatin1(born.toIsoString().substr(0, 10))},
                {QStringLiteral("microchip"), QStringLiteral("900") + rng_.digits(12)},
                {QStringLiteral("color"), u(rng_.pick(kPetColors))},
                {QStringLiteral("weightKg"),
                 QString::number(oneDecimal(rng_.real(species.weightLo, species.weightHi)), 'f', 1)},
                {QStringLiteral("neutered"), rng_.chance(0.6) ? u("Kısırlaştırıldı") : u("Kısırlaştırılmadı")},
                {QStringLiteral("allergies"), u("Penisilin grubuna hassasiyet")},
                {QStringLiteral("chronicConditions"), u(rng_.pick(kChronic))},
                {QStringLiteral("medications"), u("Yok")},
                {QStringLiteral("vaccinationNotes"), u("Karma ve kuduz aşıları güncel.")},
                {QStringLiteral("lifeStatus"), deceased ? QStringLiteral("deceased") : QStringLiteral("active")},
            };
            // The two death fields exist only for a deceased pet, in step with lifeStatus above.
            // The day is drawn from 10 to 28, so it has two digits without padding.
            if (deceased) {
                p.fields.emplace_back(QStringLiteral("deathDate"),
                                      QStringLiteral("2025-11-%1").arg(rng_.between(10, 28)));
                p.fields.emplace_back(QStringLiteral("deathCause"), u("Yaşlılığa bağlı organ yetmezliği"));
            }
            p.fields.emplace_back(QStringLiteral("notes"), u("Taşıma çantasıyla getiriliyor."));
        }
        p.notes = rng_.chance(0.3) ? u("Muayenede sakinleştirici gerekebilir.") : QString();
        p.isArchived = rng_.chance(0.03);
        p.createdAt = at;
        p.updatedAt = later(at, 0, 60 * 24 * 100);
        return p;
    }

    void appointments(int count) {
        static const char *const kAppointmentNotes[] = {"Aşı kartını getirecek.", "Aç karnına gelmesi istendi.",
                                                        "Kontrol randevusu.", "", ""};
        // Collected aside and sorted before it replaces the store's list. The sort is stable, so
        // appointments with the same start stay in the order they were made and the result does
        // not depend on the sort's inner workings.
        RecordList<Appointment> list;
        list.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto a = std::make_shared<Appointment>();
            const Customer &c = *s_.customers[static_cast<std::size_t>(busyCustomer())];
            const ServiceItem &sv = *rng_.pick(s_.services);
            // A few weeks are booked ahead.
            const LocalDateTime start = slot(day(rng_.below(dayCount() + 30)));
            // Anything from the last day, 2026-03-06, onwards counts as still to come. Starts
            // reach up to 2026-04-05, since the offset can go 30 days past the period.
            const bool past = start < day(dayCount() - 1);
            // Booked up to 20 days and one hour before the start. The stamp adds less than a
            // minute, so the booking still lies before the appointment.
            const LocalDateTime created = stamp(start.addDays(-rng_.between(0, 20)).addMicros(-3'600'000'000));
            const Actor &who = actor();
            a->id = id("appointment", created);
            a->branchId = c.branchId;
            a->customerId = c.id;
            a->serviceId = sv.id;
            a->staffId = staffIn(c.branchId);
            a->startAt = start;
            a->durationMinutes = sv.durationMinutes;
            // The price is the one for the customer's group at booking time. Tickets take it from
            // here and not from the service, so both agree.
            a->price = c.group == CustomerGroup::vip     ? sv.vipPrice
                       : c.group == CustomerGroup::loyal ? sv.loyalPrice
                                                         : sv.standardPrice;
            a->priceSource = c.group == CustomerGroup::standard ? u("Standart fiyat")
                                                                : customerGroupLabel(c.group) + u(" müşteri tarifesi");
            // One roll serves both cases. Of the past appointments 80 percent are completed, 10
            // cancelled, 6 missed and 4 still marked as arrived; of the coming ones 60 percent are
            // confirmed and the rest pending.
            const int roll = rng_.below(100);
            a->status = !past       ? (roll < 60 ? AppointmentStatus::confirmed : AppointmentStatus::pending)
                        : roll < 80 ? AppointmentStatus::completed
                        : roll < 90 ? AppointmentStatus::cancelled
                        : roll < 96 ? AppointmentStatus::noShow
                                    : AppointmentStatus::arrived;
            a->notes = u(rng_.pick(kAppointmentNotes));
            a->reminderSentAt = opt(stamp(slot(start.addDays(-1))));
            // Only completed appointments are marked as costed, carry labour cost and can have
            // earned points. Material lines are filled in full mode whatever the status.
            const bool done = a->status == AppointmentStatus::completed;
            a->loyaltyAwarded = done && rng_.chance(0.8);
            a->costCalculated = done;
            if (full_) {
                for (int k = rng_.between(1, 2); k > 0; --k) {
                    const StockItem &item = *rng_.pick(s_.stockItems);
                    a->costLines.push_back({item.id, item.name, u(enumName(item.unit).data()),
                                            oneDecimal(rng_.real(0.5, 3)), item.unitCost});
                }
            }
            for (const AppointmentCostLine &line : a->costLines)
                a->materialCost += money(line.quantity * line.unitCost);
            // Each line is rounded before it is added, and the sum once more, because adding
            // rounded doubles can leave a tiny remainder in the last places.
            a->materialCost = money(a->materialCost);
            a->laborCost = done ? sv.laborCost : 0;
            a->createdByUserId = optUser(who);
            a->createdByName = byName(who);
            a->createdAt = created;
            a->updatedAt = later(created, 1, 600);
            list.push_back(std::move(a));
        }
        // The reader keeps appointments by start, earliest first.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &x, const auto &y) { return x->startAt < y->startAt; });
        s_.appointments = std::move(list);
    }

    void examinations(int count) {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<VeterinaryExamination>();
            const Pet &p = pet();
            const LocalDateTime at = slot(randomDay());
            clinicalCommon(*r, "vet-exam", p, at);
            r->examinedAt = at;
            r->complaint = u(rng_.pick(kComplaints));
            r->anamnesis = u(rng_.pick(kAnamneses));
            r->findings = u(rng_.pick(kFindings));
            r->diagnosisCategory = u(rng_.pick(kDiagnosisCategories));
            r->diagnosis = u(rng_.pick(kDiagnoses));
            r->treatment = u(rng_.pick(kTreatments));
            r->prescription = u(rng_.pick(kPrescriptionNotes));
            r->notes = clinicalNote();
            r->controlAt = opt(slot(at.addDays(rng_.between(3, 14))));
            // A control visit names the examination it follows.
            if (const QString earlier = lastExamOfPet_.value(p.id); !earlier.isEmpty() && rng_.chance(0.3)) {
                // Reached only when the pet already has an examination from this loop, and then
                // for 30 percent of them. The first examination of a pet therefore has no source.
                r->followUpSourceType = QStringLiteral("examination");
                r->followUpSourceId = earlier;
            }
            r->agendaVisitStatus = static_cast<VeterinaryAgendaVisitStatus>(rng_.below(3));
            // Must come after the check above, or the record would name itself as the one it
            // follows. prescriptions() reads the same table, and a pet without an examination
            // gives an empty id there.
            lastExamOfPet_.insert(p.id, r->id);
            s_.veterinaryExaminations.push_back(std::move(r));
        }
    }

    void vaccinations(int count) {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<VeterinaryVaccination>();
            const Pet &p = pet();
            const LocalDateTime at = slot(randomDay());
            const Preventive &kind = rng_.pick(kPreventives);
            clinicalCommon(*r, "vet-vaccine", p, at);
            r->careType = kind.type;
            r->vaccineName = u(kind.name);
            r->appliedAt = at;
            // A microchip has no interval, so its due date is set a year ahead while
            // repeatIntervalDays stays 0. The others are due after their own interval, for example
            // 90 days for a tablet against worms.
            r->nextDueAt = opt(at.addDays(kind.repeatDays > 0 ? kind.repeatDays : 365));
            r->repeatIntervalDays = kind.repeatDays;
            r->lotNumber = QStringLiteral("L") + rng_.digits(6) + QLatin1Char('-') + rng_.hex(2).toUpper();
            r->manufacturer = u(rng_.pick(kManufacturers));
            r->notes = rng_.chance(0.3) ? u("Enjeksiyon sonrası 15 dk gözlem yapıldı; reaksiyon yok.") : QString();
            r->agendaVisitStatus = static_cast<VeterinaryAgendaVisitStatus>(rng_.below(3));
            s_.veterinaryVaccinations.push_back(std::move(r));
        }
    }

    void prescriptions(int count) {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<VeterinaryPrescription>();
            const Pet &p = pet();
            const LocalDateTime at = slot(randomDay());
            clinicalCommon(*r, "vet-rx", p, at);
            r->examinationId = lastExamOfPet_.value(p.id);
            r->prescribedAt = at;
            r->diagnosis = u(rng_.pick(kDiagnoses));
            if (full_) {
                for (int k = rng_.between(1, 3); k > 0; --k) {
                    const Medicine &m = rng_.pick(kMedicines);
                    // The values are given by position, in the order of the item's members.
                    // Medicines are drawn independently, so one prescription can name the same
                    // medicine twice.
                    r->items.push_back({id("vet-rx-item", at), u(m.name), u(m.dose), u(m.frequency), u(m.duration),
                                        u(m.route), u(m.instructions)});
                }
            }
            r->notes = clinicalNote();
            s_.veterinaryPrescriptions.push_back(std::move(r));
        }
    }

    void vitals(int count) {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<VeterinaryVitalRecord>();
            const Pet &p = pet();
            // Unlike the other visits, the reading carries seconds, because recordedAt is stamped
            // as if the program had taken the time itself.
            const LocalDateTime at = stamp(slot(randomDay()));
            clinicalCommon(*r, "vet-vital", p, at);
            r->recordedAt = at;
            r->temperatureC = opt(oneDecimal(rng_.real(37.5, 39.8)));
            r->heartRateBpm = opt(rng_.between(70, 180));
            r->respiratoryRateBpm = opt(rng_.between(15, 40));
            // A record without a reading is not kept: the weight is always there.
            r->weightKg = oneDecimal(rng_.real(2.5, 38.0));
            r->notes = rng_.chance(0.3) ? u("Tartı öncesi aç değildi.") : QString();
            s_.veterinaryVitalRecords.push_back(std::move(r));
        }
    }

    // Shared by the lab and imaging attachments, whose types need the same member names. The
    // record's id must already be set, since the path starts with it. The file exists only as this
    // description; nothing is written to disk.
    template <class Attachment>
    Attachment attachment(const char *prefix, const QString &recordId, const QString &fileName, const char *mime,
                          const LocalDateTime &at) {
        Attachment a;
        const Actor &who = actor();
        // Drawn first because the id and the path both contain the start of it: eight digits in
        // the id, sixteen in the path. The id needs no sequence number, so attachments do not move
        // the counter.
        a.sha256 = sha256();
        a.id = QString::fromLatin1(prefix) + QLatin1Char('-') + QString::number(at.toEpochMicros()) + QLatin1Char('-') +
               a.sha256.left(8);
        a.fileName = fileName;
        a.mimeType = QLatin1String(mime);
        a.sizeBytes = rng_.between(40'000, 4'000'000);
        a.localRelativePath = recordId + QLatin1Char('/') + a.sha256.left(16) + QLatin1Char('-') + fileName;
        if (full_) {
            a.storageObjectKey = QStringLiteral("vudi-vevev/") + QLatin1String(prefix) + QLatin1Char('/') + a.id;
            a.storageSynced = true;
        }
        a.addedByUserId = optUser(who);
        a.addedByName = byName(who);
        a.addedAt = at;
        return a;
    }

    void labResults(int count) {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<VeterinaryLabResult>();
            const Pet &p = pet();
            const LocalDateTime at = slot(randomDay());
            const LabPanel &panel = rng_.pick(kLabPanels);
            clinicalCommon(*r, "vet-lab", p, at);
            r->testName = u(panel.testName);
            r->requestedAt = at;
            r->resultAt = opt(later(at, 45, 60 * 24 * 2));
            r->sampleType = u(panel.sampleType);
            r->laboratoryName = u(rng_.pick(kLaboratories));
            r->resultText = u("Değerler referans aralığındadır; ") + u(rng_.pick(kDiagnoses)).toLower() +
                            u(" ile uyumlu bulgu saptanmadı.");
            r->referenceText = u("Referans aralıkları laboratuvarın köpek ve kedi değerleridir.");
            r->interpretation = rng_.chance(0.5) ? u("Hafif yükseklik klinik tabloyla uyumlu; 2 hafta sonra tekrar.")
                                                 : u("Normal sınırlarda.");
            r->notes = clinicalNote();
            if (full_) {
                const int measures = rng_.between(3, 6);
                for (int k = 0; k < measures; ++k) {
                    const Measure &m = panel.measures[k];
                    // A range whose ends are equal, such as glucose in urine with 0 to 0, would
                    // give a spread of 0 and no variation, so 1.0 stands in for it.
                    const double spread = m.hi - m.lo > 0 ? m.hi - m.lo : 1.0;
                    // Values reach 30 percent of the range beyond both ends, so some fall outside
                    // the reference: a range of 6 to 17 gives 2.7 to 20.3. Negative results are
                    // raised to 0. Three decimals are kept because the urine density range, 1.015
                    // to 1.045, would vanish with fewer.
                    r->measurements.push_back(
                        {id("vet-lab-measure", at), u(m.name),
                         std::max(0.0, std::round(rng_.real(m.lo - spread * 0.3, m.hi + spread * 0.3) * 1000) / 1000),
                         u(m.unit), m.lo, m.hi});
                }
                // resultAt can be read without a check only because this block runs in full mode,
                // where opt has set it. The same holds for performedAt in imaging().
                const LocalDateTime addedAt = stamp(*r->resultAt);
                r->attachments.push_back(attachment<VeterinaryLabAttachment>(
                    "vet-lab-file", r->id, QStringLiteral("tahlil-sonucu-%1.pdf").arg(i + 1), "application/pdf",
                    addedAt));
            }
            s_.veterinaryLabResults.push_back(std::move(r));
        }
    }

    void imaging(int count) {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<VeterinaryImagingRecord>();
            const Pet &p = pet();
            const LocalDateTime at = slot(randomDay());
            const ImagingStudy &study = rng_.pick(kImagingStudies);
            clinicalCommon(*r, "vet-imaging", p, at);
            r->imagingType = study.type;
            r->studyName = u(study.name);
            r->requestedAt = at;
            r->performedAt = opt(later(at, 10, 240));
            r->bodyRegion = u(study.region);
            r->projections = u(study.projections);
            r->findings = u("Kardiyak silüet normal sınırlarda; akciğer alanlarında belirgin patoloji izlenmedi.");
            r->impression =
                rng_.chance(0.5) ? u("Normal bulgular.") : u("Hafif bronşiyal patern; klinik korelasyon önerilir.");
            r->notes = clinicalNote();
            if (full_) {
                // k counts down, so when there are two files the one ending in -2 comes first in
                // the list.
                for (int k = rng_.between(1, 2); k > 0; --k)
                    r->attachments.push_back(attachment<VeterinaryImagingAttachment>(
                        "vet-imaging-file", r->id,
                        QStringLiteral("goruntu-%1-%2.%3").arg(i + 1).arg(k).arg(QLatin1String(study.extension)),
                        study.mime, stamp(*r->performedAt)));
            }
            s_.veterinaryImagingRecords.push_back(std::move(r));
        }
    }

    void hospitalizations(int count) {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<VeterinaryHospitalization>();
            // A new pet for each stay, which also ends any run left over from the lab or imaging
            // steps.
            const Pet &p = pet(false);
            const LocalDateTime admitted = stamp(slot(randomDay()));
            clinicalCommon(*r, "vet-hosp", p, admitted);
            r->admittedAt = admitted;
            // Discharged stays carry their discharge time; admitted ones none.
            r->status = full_ ? VeterinaryHospitalizationStatus::discharged : VeterinaryHospitalizationStatus::admitted;
            r->dischargedAt = opt(later(admitted, 60 * 20, 60 * 24 * 6));
            r->ward = u(rng_.pick(kWards));
            // Padded to two digits, so cage 7 is written K-07.
            r->cageNumber = QStringLiteral("K-%1").arg(rng_.between(1, 24), 2, 10, QLatin1Char('0'));
            r->admissionReason = u(rng_.pick(kComplaints));
            r->diagnosis = u(rng_.pick(kDiagnoses));
            r->carePlan = u("Günde iki kez klinik muayene, IV sıvı tedavisi, ağrı kontrolü.");
            r->dietPlan = u("İlk 12 saat aç, sonra az ve sık yaş mama.");
            r->dischargeSummary =
                full_ ? u("Genel durumu iyi olarak taburcu edildi; 5 gün ilaç tedavisine devam.") : QString();
            r->notes = clinicalNote();
            if (full_) {
                // Newest first, as the reader keeps the care log.
                const int entries = rng_.between(2, 6);
                // Divides the stay into entries + 1 equal parts and puts an entry on each inner
                // border, so none falls on the admission or the discharge. Three entries in a stay
                // of 40 hours come at 30, 20 and 10 hours; counting k down gives the newest first
                // without a sort.
                const std::int64_t span = r->dischargedAt->toEpochMicros() - admitted.toEpochMicros();
                for (int k = entries; k > 0; --k) {
                    VeterinaryHospitalizationCareEntry e;
                    const Actor &who = actor();
                    e.recordedAt = admitted.addMicros(span * k / (entries + 1));
                    e.id = id("vet-hosp-care", e.recordedAt);
                    e.staffId = staffIn(r->branchId);
                    e.type = static_cast<VeterinaryHospitalizationCareType>(rng_.below(5));
                    e.note = u(rng_.pick(kCareNotes));
                    e.temperatureC = oneDecimal(rng_.real(37.8, 39.6));
                    e.heartRateBpm = rng_.between(80, 160);
                    e.respiratoryRateBpm = rng_.between(18, 40);
                    e.weightKg = oneDecimal(rng_.real(2.5, 35));
                    e.createdByUserId = who.userId;
                    e.createdByName = who.name;
                    e.createdAt = e.recordedAt.addMicros(rng_.below(300'000'000));
                    r->careEntries.push_back(std::move(e));
                }
            }
            s_.veterinaryHospitalizations.push_back(std::move(r));
        }
    }

    void surgeries(int count) {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<VeterinarySurgeryRecord>();
            const Pet &p = pet(false);
            const LocalDateTime scheduled = slot(randomDay());
            const Operation &op = rng_.pick(kOperations);
            // The record is made one to ten days before the operation, so its id and createdAt
            // belong to the planning and not to the scheduled time.
            clinicalCommon(*r, "vet-surgery", p, scheduled.addDays(-rng_.between(1, 10)));
            // The operator never assists himself.
            r->assistantStaffId = otherStaffIn(r->branchId, r->staffId);
            r->surgeryType = op.type;
            r->operationName = u(op.name);
            r->scheduledAt = scheduled;
            // Only a completed surgery has a performance time.
            r->status =
                full_ ? VeterinarySurgeryStatus::completed
                      : (rng_.chance(0.8) ? VeterinarySurgeryStatus::planned : VeterinarySurgeryStatus::cancelled);
            r->performedAt = opt(later(scheduled, 0, 45));
            r->preoperativeDiagnosis = u(rng_.pick(kDiagnoses));
            r->preoperativeAssessment = u("ASA II; preoperatif hemogram ve biyokimya normal, 12 saat açlık sağlandı.");
            r->anesthesiaType =
                rng_.chance(0.8) ? VeterinaryAnesthesiaType::general : VeterinaryAnesthesiaType::sedation;
            r->anesthesiaProtocol = u("Premedikasyon: medetomidin + butorfanol; indüksiyon propofol; idame izofluran.");
            if (full_) {
                // Present for sure in full mode. All the times in this block are counted from it:
                // monitoring every 10 minutes, stock use after 5 to 60 minutes, recovery from the
                // first hour on.
                const LocalDateTime performed = *r->performedAt;
                const Actor &who = actor();
                // Oldest first, as the reader keeps both lists.
                for (int k = 0, n = rng_.between(3, 6); k < n; ++k) {
                    VeterinaryAnesthesiaMonitoringEntry e;
                    e.recordedAt = performed.addMicros(static_cast<std::int64_t>(k) * 10 * 60'000'000);
                    e.id = id("vet-anesthesia-monitor", e.recordedAt);
                    e.heartRateBpm = rng_.between(80, 140);
                    e.respiratoryRateBpm = rng_.between(10, 24);
                    e.spo2Percent = rng_.between(94, 100);
                    e.temperatureC = oneDecimal(rng_.real(36.8, 38.6));
                    e.systolicBloodPressure = rng_.between(95, 130);
                    e.diastolicBloodPressure = rng_.between(55, 80);
                    e.meanArterialPressure = rng_.between(65, 95);
                    e.etco2MmHg = rng_.between(35, 45);
                    e.notes = k == 0 ? u("İndüksiyon sorunsuz.") : QString();
                    e.createdByUserId = who.userId;
                    e.createdByName = who.name;
                    r->anesthesiaMonitoringEntries.push_back(std::move(e));
                }
                // Plain pointers are enough here: the store's shared pointers own the items, and
                // the stock list does not change during the loop. At least one item has to be
                // active for the draw below.
                std::vector<const StockItem *> active;
                for (const auto &candidate : s_.stockItems)
                    if (candidate->isActive) active.push_back(candidate.get());
                for (int k = rng_.between(1, 4); k > 0; --k) {
                    const UsedItem &kind = rng_.pick(kUsedItems);
                    VeterinarySurgeryUsedItem item;
                    item.id = id("vet-surgery-item", performed);
                    item.type = kind.type;
                    item.name = u(kind.name);
                    // Pieces and pairs are counted whole.
                    item.quantity = kind.route[0] ? oneDecimal(rng_.real(kind.lo, kind.hi))
                                                  : std::round(rng_.real(kind.lo, kind.hi));
                    item.unit = u(kind.unit);
                    item.administrationRoute = u(kind.route);
                    item.lotSerial = QStringLiteral("LOT") + rng_.digits(5);
                    item.notes = rng_.chance(0.3) ? u("Ek doz uygulandı.") : QString();
                    // Only an active card may be deducted or billed; the branch gives what it holds.
                    const StockItem &stockItem = *active[static_cast<std::size_t>(rng_.below(int(active.size())))];
                    // The stock card is drawn apart from the item's name, so the two usually
                    // describe different goods; id, price, tax and stock movement all come from
                    // the card.
                    item.stockItemId = stockItem.id;
                    item.stockQuantity = item.quantity;
                    // Needs the branch and id that clinicalCommon has set on the record. It lowers
                    // the balance at once, and the movement it makes joins the list later, in
                    // movements().
                    surgeryUse(*r, stockItem, item.stockQuantity, later(performed, 5, 60));
                    item.deductFromStock = true;
                    item.addToTicket = true;
                    item.ticketQuantity = item.quantity;
                    // Price and tax are copied at the time of the operation, and tickets() bills
                    // from these copies, so the ticket line matches what the surgery says.
                    item.ticketUnitPrice = stockItem.salePrice;
                    item.ticketTaxSpec = stockItem.saleTaxSpec;
                    item.createdByUserId = who.userId;
                    item.createdByName = who.name;
                    r->usedItems.push_back(std::move(item));
                }
                for (int k = 0, n = rng_.between(2, 4); k < n; ++k) {
                    VeterinarySurgeryRecoveryEntry e;
                    // Entries follow at 60, 105, 150 and 195 minutes after the start. The
                    // consciousness value rises 1, 2, 3 and then stays at 3, the highest the cast
                    // is given.
                    e.recordedAt = performed.addMicros((60 + static_cast<std::int64_t>(k) * 45) * 60'000'000);
                    e.id = id("vet-surgery-recovery", e.recordedAt);
                    e.consciousness = static_cast<VeterinarySurgeryRecoveryConsciousness>(std::min(3, k + 1));
                    e.painScore = rng_.between(1, 5);
                    e.temperatureC = oneDecimal(rng_.real(36.5, 38.8));
                    e.heartRateBpm = rng_.between(80, 150);
                    e.respiratoryRateBpm = rng_.between(14, 30);
                    e.notes = u("Uyanma sorunsuz, ağrı skoru takip ediliyor.");
                    e.createdByUserId = who.userId;
                    e.createdByName = who.name;
                    r->recoveryEntries.push_back(std::move(e));
                }
                // The size before the record is added is the index it is about to get. Only
                // surgeries filled here are noted, so in sparse mode no ticket is made for a
                // surgery.
                surgeriesWithItems_.push_back(static_cast<int>(s_.veterinarySurgeryRecords.size()));
                // The name is trimmed and replaced by a general word when nothing is left, and
                // kept by surgery id because the ticket step no longer has the pet at hand.
                surgeryPetNames_.insert(r->id, petName(p).trimmed().isEmpty() ? u("Hasta") : petName(p).trimmed());
            }
            r->recoveryStatus =
                full_ ? VeterinarySurgeryRecoveryStatus::discharged : VeterinarySurgeryRecoveryStatus::notStarted;
            r->recoveryDischargedAt = opt(later(scheduled, 60 * 5, 60 * 30));
            r->followUpAt = opt(slot(scheduled.addDays(10)));
            r->dischargeInstructionsGiven = full_;
            r->dischargeDietInstructions = u("İlk gün az miktarda su ve yaş mama verin.");
            r->dischargeActivityInstructions = u("10 gün boyunca koşma ve zıplamaya izin vermeyin.");
            r->dischargeWoundCareInstructions = u("Yakalığı çıkarmayın; dikiş bölgesini günde bir kez kontrol edin.");
            r->dischargeMedicationInstructions = u("Ağrı kesiciyi 5 gün boyunca sabah tok karnına verin.");
            r->dischargeWarningSigns = u("Kanama, şişlik, iştahsızlık veya kusma olursa hemen arayın.");
            r->patientIdentityVerified = true;
            r->procedureSiteVerified = true;
            r->fastingVerified = rng_.chance(0.9);
            r->ownerConsentConfirmed = true;
            r->allergyRiskReviewed = rng_.chance(0.8);
            r->preopTestsReviewed = rng_.chance(0.9);
            r->ivFluidPlanReady = rng_.chance(0.7);
            r->equipmentSterilityReady = true;
            r->safetyChecklistNotes = rng_.chance(0.3) ? u("Onam formu dosyaya eklendi.") : QString();
            r->procedureSummary =
                u("Standart teknikle uygulandı; kanama kontrolü sağlandı, katmanlar ayrı ayrı kapatıldı.");
            r->findings = u("Ameliyat sırasında ek patoloji izlenmedi.");
            r->complications = rng_.chance(0.1) ? u("Hafif kanama, bası ile kontrol altına alındı.") : QString();
            r->postoperativePlan = u("24 saat gözlem, 10. gün dikiş kontrolü.");
            r->notes = clinicalNote();
            r->agendaVisitStatus = static_cast<VeterinaryAgendaVisitStatus>(rng_.below(3));
            s_.veterinarySurgeryRecords.push_back(std::move(r));
        }
    }

    // The price is passed in because the appointment has already chosen it by customer group; the
    // line's cost is the service's labour cost alone. In sparse mode both the staff member and the
    // appointment are left out.
    TicketLine serviceLine(const ServiceItem &sv, double price, const QString &staffId,
                           const std::optional<QString> &appointmentId, const LocalDateTime &at) {
        TicketLine line;
        line.id = id("ticket-line", at);
        line.type = TicketLineType::service;
        line.referenceId = sv.id;
        line.name = sv.name;
        line.quantity = 1;
        line.unitPrice = price;
        line.costPrice = sv.laborCost;
        line.taxSpec = sv.taxSpec;
        line.staffId = opt(staffId);
        line.appointmentId = full_ ? appointmentId : std::nullopt;
        return line;
    }
    // Sells one to three pieces at the item's list price and does not touch any stock balance.
    TicketLine productLine(const StockItem &item, const QString &staffId, const LocalDateTime &at) {
        TicketLine line;
        line.id = id("ticket-line", at);
        line.type = TicketLineType::product;
        line.referenceId = item.id;
        line.name = item.name;
        line.quantity = rng_.between(1, 3);
        line.unitPrice = item.salePrice;
        line.costPrice = item.unitCost;
        line.taxSpec = item.saleTaxSpec;
        line.staffId = opt(staffId);
        return line;
    }

    void tickets(int count) {
        RecordList<SalesTicket> list;
        list.reserve(static_cast<std::size_t>(count));
        // Completed visits get a ticket; then the tickets of surgeries; the rest are direct sales.
        std::vector<const Appointment *> visits;
        // Appointments are sorted by start, so the visits come oldest first. When there are fewer
        // tickets than visits, it is the later visits that stay without one.
        for (const auto &a : s_.appointments)
            if (a->status == AppointmentStatus::completed) visits.push_back(a.get());
        int visit = 0;
        std::size_t surgery = 0;
        for (int i = 0; i < count; ++i) {
            auto t = std::make_shared<SalesTicket>();
            const Actor &who = actor();
            const Appointment *a = nullptr;
            const VeterinarySurgeryRecord *sr = nullptr;
            // Surgeries go first with a 5 percent chance, then visits with 85 percent of what is
            // left, then direct sales. Both indexes only move forward, so no surgery or visit gets
            // two tickets. Once a list is used up its condition fails before the draw.
            if (surgery < surgeriesWithItems_.size() && rng_.chance(0.05))
                sr = s_.veterinarySurgeryRecords[static_cast<std::size_t>(surgeriesWithItems_[surgery++])].get();
            else if (visit < static_cast<int>(visits.size()) && rng_.chance(0.85))
                a = visits[static_cast<std::size_t>(visit++)];
            LocalDateTime created;
            if (a) {
                // The ticket is written at the end of the visit: a start at 10:15 with 20 minutes
                // gives 10:35 and some seconds.
                created = stamp(a->startAt.addMicros(static_cast<std::int64_t>(a->durationMinutes) * 60'000'000));
                t->id = id("ticket", created);
                t->branchId = a->branchId;
                t->customerId = a->customerId;
                t->appointmentId = opt(a->id);
                // The appointment's service was drawn from this same list, so the search finds it
                // and sv can be used without a check below.
                const ServiceItem *sv = nullptr;
                for (const auto &candidate : s_.services)
                    if (candidate->id == a->serviceId) sv = candidate.get();
                if (full_) {
                    t->lines.push_back(serviceLine(*sv, a->price, a->staffId, a->id, created));
                    if (rng_.chance(0.4)) {
                        TicketLine line = productLine(*rng_.pick(s_.stockItems), a->staffId, created);
                        line.appointmentId = a->id;
                        line.sourceType = QStringLiteral("veterinaryExamination");
                        line.sourceId = id("vet-exam", created);
                        line.sourceLabel = u("Muayene");
                        t->lines.push_back(std::move(line));
                    }
                }
            } else if (sr) {
                // Made half an hour after the operation, so no date repair applies to it.
                created = later(*sr->performedAt, 30, 90);
                t->id = id("ticket", created);
                t->branchId = sr->branchId;
                t->customerId = sr->customerId;
                const QString label =
                    u("Operasyon/Cerrahi • ") + surgeryPetNames_.value(sr->id) + u(" • ") + sr->operationName;
                for (const VeterinarySurgeryUsedItem &item : sr->usedItems) {
                    TicketLine line;
                    line.id = id("ticket-line", created);
                    line.type = TicketLineType::product;
                    line.referenceId = item.stockItemId;
                    line.name = item.name;
                    line.quantity = item.ticketQuantity;
                    line.unitPrice = item.ticketUnitPrice;
                    for (const auto &stockItem : s_.stockItems)
                        if (stockItem->id == item.stockItemId) line.costPrice = stockItem->unitCost;
                    line.taxSpec = item.ticketTaxSpec;
                    line.staffId = sr->staffId;
                    line.sourceType = QStringLiteral("veterinarySurgeryUsedItem");
                    // Joins the surgery's id and the item's id with a colon, so that a ticket line
                    // can be traced back to the one used item it bills.
                    line.sourceId = sr->id + QLatin1Char(':') + item.id;
                    line.sourceLabel = label;
                    // The stock has already been lowered by surgeryUse; the mark tells that this
                    // line's goods were taken elsewhere, so that they are not counted a second
                    // time.
                    line.stockHandledExternally = true;
                    t->lines.push_back(std::move(line));
                }
            } else {
                const Customer &c = *s_.customers[static_cast<std::size_t>(busyCustomer())];
                created = stamp(slot(randomDay()));
                // A direct sale differs in three ways: its id prefix, its origin, and its customer
                // and date, which are drawn here as there is no visit to take them from.
                t->id = id("direct-sale", created);
                t->origin = TicketOrigin::directSale;
                t->branchId = c.branchId;
                t->customerId = c.id;
                if (full_)
                    for (int k = rng_.between(1, 3); k > 0; --k)
                        t->lines.push_back(productLine(*rng_.pick(s_.stockItems), staffIn(c.branchId), created));
            }
            if (full_) {
                // A direct sale names the visit it was sold at.
                if (!t->appointmentId) t->appointmentId = rng_.pick(s_.appointments)->id;
                for (TicketLine &line : t->lines)
                    if (!line.appointmentId) line.appointmentId = t->appointmentId;
            }
            const int roll = rng_.below(100);
            // 85 percent paid, 10 percent open and 5 percent cancelled.
            t->status = roll < 85 ? TicketStatus::paid : roll < 95 ? TicketStatus::open : TicketStatus::cancelled;
            t->paymentMethod = u(rng_.pick(kPaymentMethods));
            t->discountAmount = rng_.chance(0.15) ? rng_.pick({25.0, 50.0, 100.0}) : 0.0;
            t->notes = rng_.chance(0.2) ? u("Kalan tutar bir sonraki ziyarette alınacak.") : QString();
            t->createdAt = created;
            // The same day: a later change on another day would look like an old surgery ticket.
            t->updatedAt = later(created, 1, 120);
            t->closedAt = opt(later(created, 0, 60));
            t->createdByUserId = optUser(who);
            if (full_) {
                const Actor &corrector = actor();
                // Correction comes one to thirty days after the sale and deletion after the
                // correction. Both are set on each ticket in full mode, whatever its status.
                t->correctedAt = later(created, 60 * 24, 60 * 24 * 30);
                t->correctedByUserId = corrector.userId;
                t->deletedAt = later(*t->correctedAt, 10, 600);
                t->deletedByUserId = corrector.userId;
            }
            t->stockApplied = t->status == TicketStatus::paid;
            // The total is read only now, when lines and discount are in place; the payments and
            // the refund depend on it.
            if (full_) {
                // Paid in one or two parts; an open ticket only partly.
                const double total = t->total();
                // An open or cancelled ticket is paid by half. Amounts over 1000 are split in two
                // in half of the cases.
                const double due = t->status == TicketStatus::paid ? total : money(total * 0.5);
                const int parts = due > 1000 && rng_.chance(0.5) ? 2 : 1;
                double left = due;
                for (int k = 0; k < parts; ++k) {
                    TicketPayment payment;
                    payment.paidAt = later(created, k * 30, k * 30 + 20);
                    payment.id = id("payment", payment.paidAt);
                    // The last part takes what is left and not another share, so rounding cannot
                    // lose or add a kuruş: 1500.25 is paid as 750.13 and then 750.12.
                    payment.amount = k + 1 == parts ? money(left) : money(due / parts);
                    left -= payment.amount;
                    payment.paymentMethod = t->paymentMethod;
                    payment.note = k == 0 ? QString() : u("Kalan tutar");
                    payment.createdByUserId = who.userId;
                    payment.financialAccountId = rng_.pick(accountIds_);
                    t->payments.push_back(std::move(payment));
                }
                TicketRefund refund;
                refund.refundedAt = *t->correctedAt;
                refund.id = id("refund", refund.refundedAt);
                // At most 50, and not more than the ticket's total, so isFullRefund can be false
                // for ordinary tickets.
                refund.amount = money(std::min(total, 50.0));
                refund.paymentMethod = t->paymentMethod;
                refund.reason = u("Ürün iade edildi");
                refund.createdByUserId = who.userId;
                refund.financialAccountId = rng_.pick(accountIds_);
                refund.isFullRefund = false;
                t->refunds.push_back(std::move(refund));
            }
            list.push_back(std::move(t));
        }
        // Newest first, as the reader keeps them.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &x, const auto &y) { return y->createdAt < x->createdAt; });
        // Replaces the store's list as a whole. Later steps read it in this order, so the first
        // cash entries come from the newest tickets.
        s_.salesTickets = std::move(list);
    }

    void cashCategories() {
        struct C {
            const char *id, *name;
            CashType type;
            CashCategory legacy;
            int sortOrder;
        };
        // The ids are fixed text because cashEntry is given the same ids as literals; a changed id
        // has to be changed there too.
        static const C kSystem[] = {
            {"income_service", "Hizmet geliri", CashType::income, CashCategory::serviceIncome, 10},
            {"income_product", "Ürün satışı", CashType::income, CashCategory::productIncome, 20},
            {"income_other", "Diğer gelir", CashType::income, CashCategory::otherIncome, 90},
            {"expense_supplier_purchase", "Toptancı / Malzeme alımı", CashType::expense, CashCategory::shopExpense,
             110},
            {"expense_rent", "Kira", CashType::expense, CashCategory::shopExpense, 120},
            {"expense_utilities", "Faturalar", CashType::expense, CashCategory::shopExpense, 130},
            {"expense_cleaning", "Temizlik", CashType::expense, CashCategory::shopExpense, 140},
            {"expense_meals", "Yemek / İkram", CashType::expense, CashCategory::shopExpense, 150},
            {"expense_staff", "Personel", CashType::expense, CashCategory::staffExpense, 160},
            {"expense_marketing", "Reklam / Pazarlama", CashType::expense, CashCategory::shopExpense, 170},
            {"expense_maintenance", "Bakım / Tamir", CashType::expense, CashCategory::shopExpense, 180},
            {"expense_tax", "Vergi / Harç", CashType::expense, CashCategory::shopExpense, 190},
            {"expense_business", "Diğer işletme gideri", CashType::expense, CashCategory::shopExpense, 200},
            {"expense_other", "Diğer gider", CashType::expense, CashCategory::otherExpense, 290},
        };
        // In the order the default categories leave the list: type, sort order, name.
        auto addOwn = [this](const char *name, CashType type, CashCategory legacy, int sortOrder) {
            auto c = std::make_shared<CashCategoryDefinition>();
            c->id = id("cash-category", stamp(slot(day(rng_.below(300)))));
            c->name = u(name);
            c->type = type;
            c->legacyCategory = legacy;
            c->sortOrder = sortOrder;
            s_.cashCategories.push_back(std::move(c));
        };
        for (const C &kind : kSystem) {
            // The clinic's own two categories are slipped in just before the system ones that
            // follow them, which gives 10, 20, 90, 95, 110 and so on up to 200, 210, 290 without a
            // sort. A new own category needs its place found in the same way.
            if (kind.sortOrder == 110) addOwn("Pet otel geliri", CashType::income, CashCategory::otherIncome, 95);
            if (kind.sortOrder == 290)
                addOwn("Dış laboratuvar ödemeleri", CashType::expense, CashCategory::shopExpense, 210);
            auto c = std::make_shared<CashCategoryDefinition>();
            c->id = QLatin1String(kind.id);
            c->name = u(kind.name);
            c->type = kind.type;
            c->legacyCategory = kind.legacy;
            c->isSystem = true;
            c->sortOrder = kind.sortOrder;
            s_.cashCategories.push_back(std::move(c));
        }
    }

    // The account is a random one and is kept only in full mode; a caller that knows the right
    // account sets it afterwards, as financialTransfers() does.
    std::shared_ptr<CashEntry> cashEntry(const QString &branchId, const QString &description, double amount,
                                         CashType type, CashCategory category, const char *categoryId,
                                         const QString &paymentMethod, const LocalDateTime &date) {
        auto e = std::make_shared<CashEntry>();
        e->id = id("cash", date);
        e->branchId = branchId;
        e->description = description;
        e->amount = amount;
        e->type = type;
        e->category = category;
        e->categoryId = QLatin1String(categoryId);
        e->paymentMethod = paymentMethod;
        e->date = date;
        e->financialAccountId = opt(rng_.pick(accountIds_));
        // Income always carries tax and expenses do so half of the time; for income nothing is
        // drawn.
        if (type == CashType::income || rng_.chance(0.5)) {
            e->taxSpec = vat(20);
            e->taxNetAmount = money(amount / 1.2);
            // The tax is the remainder and not computed on its own, so net and tax add up to the
            // amount: 100 splits into 83.33 and 16.67.
            e->taxAmount = money(amount - e->taxNetAmount);
        }
        return e;
    }

    void cashEntries(int count) {
        // The income of collected payments first, then the running costs; every entry's category id
        // is the one its category stands for, and no description matches a legacy repair.
        for (const auto &t : s_.salesTickets) {
            // Payments may fill up to 55 percent of the entries, 110 of 200. The limit is checked
            // once per ticket, so a ticket with two payments can go one over. In sparse mode
            // tickets have no payments and all entries come from the loop further down.
            if (static_cast<int>(s_.cashEntries.size()) >= count * 55 / 100) break;
            const QString customerName = customerNames_.value(t->customerId);
            for (const TicketPayment &payment : t->payments) {
                const bool products = t->origin == TicketOrigin::directSale;
                s_.cashEntries.push_back(
                    cashEntry(t->branchId, t->id + u(" • ") + customerName + u(" • Adisyon tahsilatı • ") + payment.id,
                              payment.amount, CashType::income,
                              products ? CashCategory::productIncome : CashCategory::serviceIncome,
                              products ? "income_product" : "income_service", payment.paymentMethod, payment.paidAt));
            }
        }
        struct Expense {
            const char *description;
            CashType type;
            CashCategory category;
            const char *categoryId;
            double lo, hi;
        };
        static const Expense kExpenses[] = {
            {"Klinik kira ödemesi", CashType::expense, CashCategory::shopExpense, "expense_rent", 45000, 60000},
            {"Elektrik faturası", CashType::expense, CashCategory::shopExpense, "expense_utilities", 3500, 9000},
            {"Su faturası", CashType::expense, CashCategory::shopExpense, "expense_utilities", 600, 1500},
            {"Temizlik hizmeti", CashType::expense, CashCategory::shopExpense, "expense_cleaning", 2500, 4000},
            {"Personel öğle yemeği", CashType::expense, CashCategory::shopExpense, "expense_meals", 900, 2500},
            {"Personel maaş ödemesi", CashType::expense, CashCategory::staffExpense, "expense_staff", 38000, 65000},
            {"Instagram reklam bütçesi", CashType::expense, CashCategory::shopExpense, "expense_marketing", 2000, 6000},
            {"Otoklav bakım ve tamir", CashType::expense, CashCategory::shopExpense, "expense_maintenance", 1500, 9000},
            {"Belediye harç ödemesi", CashType::expense, CashCategory::shopExpense, "expense_tax", 800, 3000},
            {"Kargo gönderim bedeli", CashType::expense, CashCategory::otherExpense, "expense_other", 80, 400},
            {"Noter onay masrafı", CashType::expense, CashCategory::otherExpense, "expense_other", 300, 900},
            {"Kırtasiye ve yazıcı kartuşu", CashType::expense, CashCategory::otherExpense, "expense_other", 250, 1200},
            {"Eski röntgen cihazı satışı", CashType::income, CashCategory::otherIncome, "income_other", 5000, 25000},
            {"Pet otel konaklama bedeli", CashType::income, CashCategory::otherIncome, "income_other", 600, 3000},
        };
        // Counts by the size of the list and not by turns, since the number of payment entries
        // above varies. One entry in five is a payment to a supplier, the others come from the
        // table with an amount between its bounds.
        while (static_cast<int>(s_.cashEntries.size()) < count) {
            const LocalDateTime date = stamp(slot(randomDay()));
            if (rng_.chance(0.2)) {
                // A payment to a supplier, named in front of " · " as the supplier operations write it.
                const SupplierAccount &supplier = *rng_.pick(s_.suppliers);
                s_.cashEntries.push_back(
                    cashEntry(rng_.pick(branchIds_), supplier.name + u(" · Fatura ödemesi ") + rng_.digits(6),
                              money(rng_.real(2000, 40000)), CashType::expense, CashCategory::shopExpense,
                              "expense_supplier_purchase", u("Havale/EFT"), date));
                continue;
            }
            const Expense &kind = rng_.pick(kExpenses);
            s_.cashEntries.push_back(cashEntry(rng_.pick(branchIds_), u(kind.description),
                                               money(rng_.real(kind.lo, kind.hi)), kind.type, kind.category,
                                               kind.categoryId, u(rng_.pick(kPaymentMethods)), date));
        }
    }

    // Runs after cashEntries(), which fills its list up to a fixed size; transfers made earlier
    // would take places there. The entries added here come on top of the planned number.
    void financialTransfers(int count) {
        for (int i = 0; i < count; ++i) {
            auto t = std::make_shared<FinancialTransfer>();
            const Actor &who = actor();
            const LocalDateTime date = stamp(slot(randomDay()));
            t->id = id("financial-transfer", date);
            t->amount = money(rng_.real(1000, 50000));
            t->date = date;
            t->description = rng_.chance(0.5) ? u("Kasadaki nakit bankaya yatırıldı") : u("Kredi kartı borcu ödemesi");
            if (full_) {
                // The source is the first account and the target any of the others, so the two
                // differ. This needs at least two accounts, and the plan gives three or more.
                t->fromAccountId = accountIds_[0];
                t->toAccountId =
                    accountIds_[1 + static_cast<std::size_t>(rng_.below(static_cast<int>(accountIds_.size()) - 1))];
                // The internal entry of the cash-box side.
                auto entry = cashEntry(branchIds_[0], t->description, t->amount, CashType::expense,
                                       CashCategory::otherExpense, "expense_other", u("Havale/EFT"), date);
                entry->isInternalTransfer = true;
                // Overwrites the random account that cashEntry has chosen. The transfer then
                // stores the entry's id, so each transfer is tied to the internal entry that shows
                // the money leaving.
                entry->financialAccountId = t->fromAccountId;
                t->cashEntryId = entry->id;
                s_.cashEntries.push_back(std::move(entry));
                t->createdByUserId = who.userId;
            }
            s_.financialTransfers.push_back(std::move(t));
        }
    }

    void loyalty(int count) {
        RecordList<LoyaltyTransaction> list;
        for (int i = 0; i < count; ++i) {
            auto l = std::make_shared<LoyaltyTransaction>();
            const Actor &who = actor();
            const Appointment &a = *rng_.pick(s_.appointments);
            const int roll = rng_.below(10);
            l->type = roll < 7   ? LoyaltyTransactionType::earn
                      : roll < 9 ? LoyaltyTransactionType::redeem
                                 : LoyaltyTransactionType::adjustment;
            // Points are booked at the end of the appointment or up to half an hour later. The
            // time comes before the id, which contains it.
            l->createdAt = later(a.startAt, a.durationMinutes, a.durationMinutes + 30);
            l->id = id("loyalty", l->createdAt);
            l->customerId = a.customerId;
            // Redeemed points are negative and in steps of 100, the redeem threshold that
            // settings() stores. Earned points are one for every 10 of the price, cut down to a
            // whole number: a price of 585 gives 58. Adjustments are counted in the same way as
            // earned points.
            l->points =
                l->type == LoyaltyTransactionType::redeem ? -100 * rng_.between(1, 3) : static_cast<int>(a.price / 10);
            l->description = l->type == LoyaltyTransactionType::earn     ? u("Tamamlanan randevu kazancı")
                             : l->type == LoyaltyTransactionType::redeem ? u("Puan kullanımı")
                                                                         : u("Manuel düzeltme");
            l->appointmentId = opt(a.id);
            l->createdByUserId = optUser(who);
            list.push_back(std::move(l));
        }
        // Kept newest first; the reader does not sort them.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &x, const auto &y) { return y->createdAt < x->createdAt; });
        s_.loyaltyTransactions = std::move(list);
    }

    void reminders(int count) {
        RecordList<ReminderLog> list;
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<ReminderLog>();
            const Actor &who = actor();
            const int roll = rng_.below(10);
            LocalDateTime scheduled;
            QString customerName;
            // Six in ten reminders are for appointments, two for control visits and two for
            // vaccinations. Without vaccinations all of them are for appointments.
            if (roll < 6 || s_.veterinaryVaccinations.empty()) {
                const Appointment &a = *rng_.pick(s_.appointments);
                scheduled = a.startAt;
                r->appointmentId = a.id;
                r->customerId = a.customerId;
                r->sourceType = QStringLiteral("appointment");
                r->sourceId = a.id;
                r->branchId = a.branchId;
            } else if (roll < 8) {
                const VeterinaryExamination &e = *rng_.pick(s_.veterinaryExaminations);
                // In sparse mode there is no control date, so a week after the examination is
                // taken. The fallback is worked out even when it is not needed, so both modes draw
                // the same amount here. The vaccination case below does the same with 365 days.
                scheduled = e.controlAt.value_or(slot(e.examinedAt.addDays(7)));
                r->customerId = e.customerId;
                r->sourceType = QStringLiteral("veterinaryControl");
                r->sourceId = e.id;
                r->branchId = e.branchId;
                r->petProfileId = e.petProfileId;
            } else {
                const VeterinaryVaccination &v = *rng_.pick(s_.veterinaryVaccinations);
                scheduled = v.nextDueAt.value_or(slot(v.appliedAt.addDays(365)));
                r->customerId = v.customerId;
                r->sourceType = QStringLiteral("veterinaryPreventive");
                r->sourceId = v.id;
                r->branchId = v.branchId;
                r->petProfileId = v.petProfileId;
            }
            customerName = customerNames_.value(r->customerId);
            // Sent on the day before the date it reminds of, at a working time of its own.
            r->sentAt = stamp(slot(scheduled.addDays(-1)));
            r->id = id("reminder", r->sentAt);
            r->message = s_.reminderTemplate;
            // The placeholders are replaced in place, one after the other, in a copy of the
            // store's template. Date and time are cut out of the ISO text: ten characters for the
            // date, and five from position 11 for hour and minute.
            r->message.replace(QStringLiteral("{musteri}"), customerName)
                .replace(QStringLiteral("{tarih}"), QString::fromLatin1(scheduled.toIsoString().substr(0, 10)))
                .replace(QStringLiteral("{saat}"), QString::fromLatin1(scheduled.toIsoString().substr(11, 5)))
                .replace(QStringLiteral("{hizmet}"), u("kontrol"))
                .replace(QStringLiteral("{personel}"), staffNames_.value(staffIn(r->branchId)));
            r->sentByUserId = optUser(who);
            r->scheduledAt = opt(scheduled);
            list.push_back(std::move(r));
        }
        std::stable_sort(list.begin(), list.end(), [](const auto &x, const auto &y) { return y->sentAt < x->sentAt; });
        s_.reminderLogs = std::move(list);
    }

    void movements(int count) {
        static const char *const kReasons[] = {"Satış",
                                               "Alış faturası",
                                               "Sayım farkı",
                                               "Ameliyatta kullanıldı",
                                               "Son kullanma tarihi geçti",
                                               "Şubeler arası transfer"};
        RecordList<StockMovement> list;
        for (int i = 0; i < count; ++i) {
            auto m = std::make_shared<StockMovement>();
            const StockItem &item = *rng_.pick(s_.stockItems);
            const Actor &who = actor();
            m->createdAt = stamp(slot(randomDay()));
            m->id = id("movement", m->createdAt);
            m->branchId = rng_.pick(branchIds_);
            m->stockItemId = item.id;
            m->type = static_cast<StockMovementType>(rng_.below(3));
            // In and out movements have positive quantities from 1 to 24 and the type tells the
            // direction; an adjustment carries its own sign and lies between -3 and 3, 0 included.
            m->quantity = m->type == StockMovementType::adjustment ? rng_.between(-3, 3) : rng_.between(1, 24);
            m->reason = u(m->type == StockMovementType::stockIn    ? kReasons[1]
                          : m->type == StockMovementType::stockOut ? rng_.pick({kReasons[0], kReasons[3], kReasons[4]})
                                                                   : kReasons[2]);
            m->createdByUserId = optUser(who);
            // These movements are history only: unlike surgeryUse, this loop does not change any
            // balance, so the balances cannot be worked out from the movements.
            m->unitCostSnapshot = item.unitCost;
            list.push_back(std::move(m));
        }
        // The surgeries' own uses, made when they were saved.
        for (auto &m : surgeryMovements_) list.push_back(std::move(m));
        // The pointers have been moved into the list and are empty now, so they are removed. The
        // final list is longer than count by the number of items used in surgeries.
        surgeryMovements_.clear();
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &x, const auto &y) { return y->createdAt < x->createdAt; });
        s_.stockMovements = std::move(list);
    }

    void stockTransfers(int count) {
        RecordList<StockTransfer> list;
        for (int i = 0; i < count; ++i) {
            auto t = std::make_shared<StockTransfer>();
            t->createdAt = stamp(slot(randomDay()));
            t->id = id("stock-transfer", t->createdAt);
            // Stock always leaves the first branch and goes to one of the others, so both ends
            // differ.
            t->fromBranchId = branchIds_[0];
            t->toBranchId =
                branchIds_[1 + static_cast<std::size_t>(rng_.below(static_cast<int>(branchIds_.size()) - 1))];
            t->note = rng_.chance(0.5) ? u("Acil ihtiyaç: hafta sonu ameliyatları için.") : QString();
            if (full_) {
                for (int k = rng_.between(1, 4); k > 0; --k) {
                    const StockItem &item = *rng_.pick(s_.stockItems);
                    t->lines.push_back({item.id, static_cast<double>(rng_.between(1, 10)), item.unitCost});
                }
                // Every date is set: shipped, received, completed, and a cancellation noted afterwards.
                const Actor &who = actor();
                t->status = StockTransferStatus::completed;
                // Each time is built on the one before, so shipped, received, completed and
                // cancelled are in order. In sparse mode the transfer stays requested, without
                // lines, dates or users.
                t->shippedAt = later(t->createdAt, 30, 60 * 24);
                t->receivedAt = later(*t->shippedAt, 30, 60 * 6);
                t->completedAt = later(*t->receivedAt, 1, 30);
                t->cancelledAt = later(*t->completedAt, 60, 600);
                t->createdByUserId = who.userId;
                t->shippedByUserId = actor().userId;
                t->receivedByUserId = actor().userId;
                t->cancelledByUserId = who.userId;
            } else {
                t->status = StockTransferStatus::requested;
            }
            list.push_back(std::move(t));
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &x, const auto &y) { return y->createdAt < x->createdAt; });
        s_.stockTransfers = std::move(list);
    }

    void staffLedger(int count) {
        RecordList<StaffLedgerEntry> list;
        for (int i = 0; i < count; ++i) {
            auto e = std::make_shared<StaffLedgerEntry>();
            const Actor &who = actor();
            const int roll = rng_.below(10);
            // Six in ten entries are commissions, and bonus, advance, payment and deduction take
            // one in ten each. Only commissions are tied to a ticket for their time, branch and
            // amount; the others are drawn freely.
            e->type = roll < 6   ? StaffLedgerType::commission
                      : roll < 7 ? StaffLedgerType::bonus
                      : roll < 8 ? StaffLedgerType::advance
                      : roll < 9 ? StaffLedgerType::payment
                                 : StaffLedgerType::deduction;
            const SalesTicket *t = nullptr;
            if (e->type == StaffLedgerType::commission && !s_.salesTickets.empty())
                t = rng_.pick(s_.salesTickets).get();
            if (t) {
                e->createdAt = later(t->createdAt, 0, 5);
                e->branchId = t->branchId;
                e->staffId = staffIn(t->branchId);
                // A tenth of the ticket's total plus 10 to 80, so the amount is not an exact
                // percentage that a check could work out again.
                e->amount = money(t->total() * 0.1 + rng_.real(10, 80));
                e->description = u("Adisyon komisyonu • ") + t->id;
                if (full_) {
                    e->ticketId = t->id;
                    e->ticketLineId = t->lines.empty() ? id("ticket-line", e->createdAt) : t->lines.front().id;
                }
            } else {
                e->createdAt = stamp(slot(randomDay()));
                e->staffId = rng_.pick(staffIds_);
                // The staff member is drawn first and the branch follows from him: it is his home
                // branch, even if he works in a second one.
                e->branchId = branchOfStaff(e->staffId);
                e->amount = money(rng_.real(500, 15000));
                e->description = e->type == StaffLedgerType::bonus     ? u("Yılsonu primi")
                                 : e->type == StaffLedgerType::advance ? u("Maaş avansı")
                                 : e->type == StaffLedgerType::payment ? u("Komisyon ödemesi")
                                                                       : u("Kırılan ekipman kesintisi");
                if (full_) {
                    e->ticketId = rng_.pick(s_.salesTickets)->id;
                    e->ticketLineId = id("ticket-line", e->createdAt);
                }
            }
            // Made last because the time inside the id is known only after one of the two branches
            // above has set it.
            e->id = id("ledger", e->createdAt);
            e->createdByUserId = optUser(who);
            list.push_back(std::move(e));
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &x, const auto &y) { return y->createdAt < x->createdAt; });
        s_.staffLedgerEntries = std::move(list);
    }

    void supplierLedger(int count) {
        RecordList<SupplierLedgerEntry> list;
        for (int i = 0; i < count; ++i) {
            auto e = std::make_shared<SupplierLedgerEntry>();
            const SupplierAccount &supplier = *rng_.pick(s_.suppliers);
            const StockItem &item = *rng_.pick(s_.stockItems);
            const Actor &who = actor();
            e->date = stamp(slot(randomDay()));
            e->id = id("supplier-entry", e->date);
            e->branchId = rng_.pick(branchIds_);
            e->supplierId = supplier.id;
            e->type = rng_.chance(0.6) ? SupplierLedgerType::purchase : SupplierLedgerType::payment;
            const QString invoice = QStringLiteral("FTR2%1").arg(rng_.digits(8));
            // A purchase has an amount that follows from quantity and unit cost, 12 at 38 being
            // 456, and takes the item's purchase tax. A payment has only an amount and a payment
            // method; its quantity and cost keep their defaults.
            if (e->type == SupplierLedgerType::purchase) {
                e->quantity = rng_.between(1, 40);
                e->unitCost = item.unitCost;
                e->taxSpec = item.purchaseTaxSpec;
                e->amount = money(e->quantity * e->unitCost);
                e->description = item.name + QStringLiteral(" alımı");
            } else {
                e->amount = money(rng_.real(1000, 30000));
                e->description = u("Fatura ödemesi");
                e->paymentMethod = u("Havale/EFT");
            }
            e->stockItemId = opt(item.id);
            // id() runs before opt decides, so a sequence number is used up in both modes.
            e->purchaseBatchId = opt(id("supplier-purchase", e->date));
            e->invoiceNumber = invoice;
            e->createdByUserId = optUser(who);
            e->financialAccountId = opt(rng_.pick(accountIds_));
            list.push_back(std::move(e));
        }
        // Newest first, as the reader keeps them.
        std::stable_sort(list.begin(), list.end(), [](const auto &x, const auto &y) { return y->date < x->date; });
        s_.supplierLedgerEntries = std::move(list);
    }

    void settings() {
        s_.currentBranchId = branchIds_[0];
        // These three belong to the figures in loyalty(): one point for each 10 spent and
        // redeeming in steps of 100. A change here should be made there as well.
        s_.loyaltySpendPerPoint = 10.0;
        s_.loyaltyRedeemThreshold = 100;
        s_.loyaltyPointValue = 1.0;
        s_.automaticBackupRetention = 15;
        s_.lastAutomaticBackupAt = opt(stamp(slot(day(dayCount() - 1))));
        s_.lastBackupPath = full_ ? u("/home/klinik/Belgeler/Yedekler/vorla-yedek-2026-03-06.json") : QString();
        // Emptied first, so that sparse mode ends with no seen announcements even if the store
        // still had some.
        s_.seenAnnouncementIds.clear();
        if (full_)
            s_.seenAnnouncementIds = {QStringLiteral("announcement-2025-11"), QStringLiteral("announcement-2026-02")};
    }

    static inline const LocalDateTime kFirstDay{2022, 3, 7};
    // Four years with one leap day, 29 February 2024. The offset kDays itself would be 2026-03-07,
    // so the last day that is drawn is the one before.
    static constexpr int kDays = 4 * 365 + 1;  // to 2026-03-07

    AppStore &s_;
    bool full_;
    Random rng_;
    // The generator's own counter. The store's is left alone until the end of run, which then
    // brings it up to this one.
    std::int64_t sequence_;
    std::vector<QString> branchIds_;
    std::vector<QString> staffIds_;
    std::vector<QString> accountIds_;
    QHash<QString, QString> staffBranch_;
    QHash<QString, QStringList> staffByBranch_;
    QHash<QString, QString> staffNames_;
    // Holds one examination per pet, the last one made, since each insert replaces the one before.
    QHash<QString, QString> lastExamOfPet_;
    QHash<QString, QString> customerNames_;
    std::vector<Actor> actors_;
    std::vector<Pet> pets_;
    // Together these two remember the pet in use and how many more records it gets; 0 makes the
    // first call of pet() draw.
    std::size_t lastPet_ = 0;
    int petRunLeft_ = 0;
    QHash<QString, QString> surgeryPetNames_;     // surgery id → the pet's name on its ticket lines
    RecordList<StockMovement> surgeryMovements_;  // uses of surgeries, merged into the movements
    // Positions in the store's surgery list, which is not sorted afterwards. Each is used for at
    // most one ticket.
    std::vector<int> surgeriesWithItems_;
};

}  // namespace

// The helper tables live only for this call, and what the store held in its lists is cleared
// first. Filling the same store twice with one seed does not give equal ids, because the second
// run continues from the sequence the first one reached.
void fillRealisticState(AppStore &store, int totalRecords, bool everyOptionalSet, std::uint64_t seed) {
    Generator(store, everyOptionalSet, seed).run(totalRecords);
}

// Counts the entries of the store's top-level lists. Pets, ticket lines, payments, care entries
// and attachments are part of their records and are not counted. A new list in the store has to be
// added here by hand, or it is left out of the number.
std::size_t storedRecordCount(const AppStore &s) {
    return s.branches.size() + s.customers.size() + s.services.size() + s.staff.size() + s.appointments.size() +
           s.veterinaryExaminations.size() + s.veterinaryVaccinations.size() + s.veterinaryImagingRecords.size() +
           s.veterinaryLabResults.size() + s.veterinaryPrescriptions.size() + s.veterinaryHospitalizations.size() +
           s.veterinarySurgeryRecords.size() + s.veterinaryVitalRecords.size() + s.cashCategories.size() +
           s.cashEntries.size() + s.financialAccounts.size() + s.financialTransfers.size() + s.users.size() +
           s.membershipPlans.size() + s.loyaltyTransactions.size() + s.reminderLogs.size() + s.stockItems.size() +
           s.branchStockBalances.size() + s.stockMovements.size() + s.stockTransfers.size() + s.salesTickets.size() +
           s.staffLedgerEntries.size() + s.suppliers.size() + s.supplierLedgerEntries.size();
}
