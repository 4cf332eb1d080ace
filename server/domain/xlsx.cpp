/*
 * Writes a one-sheet .xlsx workbook as a zip archive built in memory. The Writer constructor opens
 * the sheet entry and writes the column widths and the bold header row. Each add appends one row's
 * markup to State::xml; once about kPiece bytes pile up, those bytes are deflated into the zip.
 * finish closes the sheet, then writes the workbook, styles, relationships and content-types
 * entries whole, and last the central directory. Every entry is raw-deflated with its CRC and
 * sizes in a trailing descriptor, so no header needs patching later. Any zlib failure marks the
 * state failed, and finish then yields nothing.
 */
#include "server/domain/xlsx.h"

#include <QtEndian>

#include <zlib.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::xlsx {

namespace {

// Excel's limits: characters in a cell, in a sheet name.
constexpr qsizetype kMaxCellChars = 32'767;
constexpr qsizetype kMaxSheetName = 31;

// XML is handed to deflate in pieces of about this size.
constexpr qsizetype kPiece = 256 * 1024;

// An export is mostly repeated markup that compresses well at any level;
// the fastest level costs a fraction of the default's time for a file a
// little larger.
constexpr int kLevel = Z_BEST_SPEED;

// The declaration every part begins with.
const QByteArray kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"_ba;
const QByteArray kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"_ba;
const QByteArray kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"_ba;

// Writes the low 16 bits of v little-endian, as zip fields need; higher bits are dropped.
void putLe16(QByteArray &out, quint32 v)
{
    const quint16 le = qToLittleEndian(quint16(v));
    out.append(reinterpret_cast<const char *>(&le), 2);
}

void putLe32(QByteArray &out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

// Text as XML character data: markup characters escaped; characters XML
// does not allow (controls other than tab and line breaks) written the way
// spreadsheets read them back, _xHHHH_.
void appendEscaped(QByteArray &out, const QByteArray &utf8)
{
    // The loop works on UTF-8 bytes. Every byte of a multi-byte sequence is 0x80 or above, so such
    // sequences pass through untouched and only ASCII is examined.
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default:
            // For example, byte 0x01 becomes _x0001_: number() gives "1", padded to "01". Tab,
            // newline and carriage return are kept, since XML allows them.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out.append("_x00").append(QByteArray::number(c, 16).toUpper().rightJustified(2, '0')).append('_');
            else
                out.append(ch);
        }
    }
}

// "A", "B", …, "Z", "AA", … for column 0, 1, ….
QByteArray columnName(int column)
{
    QByteArray name;
    // Bijective base 26. Column 27 gives n=28: (27)%26=1 is 'B', then n=27/26=1 gives 'A',
    // prepended, so "AB". Column 25 gives n=26: 'Z', then n=0 ends the loop.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

// A sheet name Excel accepts: none of []:*?/\ and at most 31 characters.
QString sheetTitle(const QString &name)
{
    QString t;
    for (const QChar c : name)
        t.append(QStringLiteral("[]:*?/\\").contains(c) ? u'_' : c);
    // The name is cut to 31 UTF-16 units before trimming, so it may end up shorter. An empty or
    // all-blank name becomes Sheet1.
    t = t.left(kMaxSheetName).trimmed();
    return t.isEmpty() ? u"Sheet1"_s : t;
}

} // namespace

// The workbook is a zip written into memory as it grows: the fixed parts
// stored whole, the sheet's XML deflated piece by piece as rows are added,
// so memory holds the compressed file and one piece of markup.
struct Writer::State {
    // Per entry, the central directory needs the CRC-32, the packed and raw byte counts, and the
    // offset of the local header.
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint32 packed = 0;
        quint32 size = 0;
        quint32 offset = 0;
    };
    QByteArray zip;
    QList<Entry> entries;
    // One deflate stream, reset and reused for each entry in turn.
    z_stream z{};
    // True while z is initialised and not yet ended; the destructor ends it if set.
    bool deflating = false;
    // Sticky: once set, begin starts no more streams and finish returns nothing.
    bool failed = false;
    QByteArray xml; // sheet markup not yet deflated
    QString sheetName;
    // Data rows only; the header occupies sheet row 1, so sheet row numbers are rows+1.
    int rows = 0;
    int columns = 0;

    // Opens an entry: its local header, sizes and checksum in a descriptor
    // after the data.
    void begin(const QByteArray &name)
    {
        Entry e;
        e.name = name;
        // The offset is taken before the header is written, so it points at the header's first
        // byte.
        e.offset = quint32(zip.size());
        putLe32(zip, 0x04034b50);
        putLe16(zip, 20); // version needed: deflate
        putLe16(zip, 0x0008); // sizes in the data descriptor
        putLe16(zip, Z_DEFLATED);
        putLe16(zip, 0); // time
        putLe16(zip, 0x21); // date: 1980-01-01
        // CRC, packed and raw size stay zero here, because they are known only after the data is
        // deflated.
        putLe32(zip, 0);
        putLe32(zip, 0);
        putLe32(zip, 0);
        putLe16(zip, quint32(name.size()));
        putLe16(zip, 0);
        zip.append(name);
        entries.append(e);
        // Negative window bits make deflateInit2 produce raw deflate without a zlib wrapper, which
        // is the form zip stores.
        z = {};
        // After any earlier failure this entry's stream is never started, so write does nothing
        // for it.
        failed = failed || deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK;
        deflating = !failed;
    }

    void write(const QByteArray &data, bool last)
    {
        if (!deflating)
            return;
        Entry &e = entries.last();
        // The CRC and raw size accumulate across calls, giving one checksum and size over every
        // piece of a sheet.
        e.crc = quint32(crc32(e.crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        e.size += quint32(data.size());
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        z.avail_in = uInt(data.size());
        char out[64 * 1024];
        int rc = Z_OK;
        // deflate is called again while it fills the whole buffer, since more output may be
        // pending. On the last piece it loops until the stream reports its end, so the final block
        // reaches zip.
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            // deflating stays true here, so the destructor still ends the stream.
            if (rc == Z_STREAM_ERROR) {
                failed = true;
                return;
            }
            const qsizetype made = qsizetype(sizeof out - z.avail_out);
            zip.append(out, made);
            e.packed += quint32(made);
        } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
        // The descriptor after the data carries the entry's final CRC, packed size and raw size.
        if (last) {
            deflateEnd(&z);
            deflating = false;
            putLe32(zip, 0x08074b50);
            putLe32(zip, e.crc);
            putLe32(zip, e.packed);
            putLe32(zip, e.size);
        }
    }

    // A fixed part is deflated in one call, opened and finished together.
    void part(const QByteArray &name, const QByteArray &content)
    {
        begin(name);
        write(content, true);
    }

    // Deflates the pending sheet markup once there is a piece of it.
    void flush(bool last = false)
    {
        // With kPiece at 256 KiB, rows accumulate until xml reaches 262144 bytes, and then the
        // whole buffer is deflated. The last call deflates whatever remains, even nothing.
        if (last || xml.size() >= kPiece) {
            write(xml, last);
            xml.clear();
        }
    }

    QByteArray finishZip()
    {
        // The central directory starts where the last entry's descriptor ended.
        const quint32 directory = quint32(zip.size());
        for (const Entry &e : std::as_const(entries)) {
            putLe32(zip, 0x02014b50);
            putLe16(zip, 20); // made by
            putLe16(zip, 20);
            putLe16(zip, 0x0008);
            putLe16(zip, Z_DEFLATED);
            putLe16(zip, 0);
            putLe16(zip, 0x21);
            putLe32(zip, e.crc);
            putLe32(zip, e.packed);
            putLe32(zip, e.size);
            putLe16(zip, quint32(e.name.size()));
            putLe16(zip, 0); // extra
            putLe16(zip, 0); // comment
            putLe16(zip, 0); // disk
            putLe16(zip, 0); // internal attributes
            putLe32(zip, 0); // external attributes
            putLe32(zip, e.offset);
            zip.append(e.name);
        }
        const quint32 size = quint32(zip.size()) - directory;
        // End record: the entry count twice (this disk and total), the directory's size and
        // offset, and an empty comment.
        putLe32(zip, 0x06054b50);
        putLe16(zip, 0);
        putLe16(zip, 0);
        putLe16(zip, quint32(entries.size()));
        putLe16(zip, quint32(entries.size()));
        putLe32(zip, size);
        putLe32(zip, directory);
        putLe16(zip, 0);
        // zip is moved out, so the state gives up the archive.
        return std::move(zip);
    }

    void cell(int column, const QByteArray &text, bool bold)
    {
        xml.append("<c r=\"");
        xml.append(columnName(column));
        xml.append(QByteArray::number(rows + 1));
        xml.append(bold ? "\" s=\"1\" t=\"inlineStr\"><is><t" : "\" t=\"inlineStr\"><is><t");
        // xml:space="preserve" keeps a leading or trailing space, tab or newline that readers
        // would otherwise trim.
        if (!text.isEmpty()
            && (text.front() == ' ' || text.back() == ' ' || text.front() == '\n' || text.back() == '\n'
                || text.front() == '\t' || text.back() == '\t'))
            xml.append(" xml:space=\"preserve\"");
        xml.append('>');
        appendEscaped(xml, text);
        xml.append("</t></is></c>");
    }

    void cell(int column, double number)
    {
        // NaN and infinities have no spreadsheet number, so the cell is left out entirely.
        if (!std::isfinite(number))
            return;
        xml.append("<c r=\"");
        xml.append(columnName(column));
        xml.append(QByteArray::number(rows + 1));
        xml.append("\"><v>");
        // Fifteen significant digits: 0.1+0.2 is written as 0.3.
        xml.append(QByteArray::number(number, 'g', 15));
        xml.append("</v></c>");
    }
};

Writer::Writer(const QString &sheetName, const QList<Column> &columns)
    : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.sheetName = sheetTitle(sheetName);
    s.columns = int(columns.size());
    // The sheet entry is opened first so it can be deflated while rows arrive; the other parts
    // follow in finish.
    s.begin("xl/worksheets/sheet1.xml"_ba);
    s.xml = kXmlHead + "<worksheet xmlns=\""_ba + kMainNs + "\" xmlns:r=\""_ba + kRelNs + "\">"_ba;
    if (!columns.isEmpty()) {
        s.xml.append("<cols>");
        for (int c = 0; c < columns.size(); ++c) {
            // Excel's width adds the cell padding of its default font.
            const QByteArray n = QByteArray::number(c + 1);
            s.xml.append("<col min=\"" + n + "\" max=\"" + n + "\" width=\""
                + QByteArray::number(columns[c].width + 0.7109375, 'f', 4) + "\" customWidth=\"1\"/>");
        }
        s.xml.append("</cols>");
    }
    s.xml.append("<sheetData><row r=\"1\">");
    for (int c = 0; c < columns.size(); ++c)
        s.cell(c, columns[c].title.toUtf8(), true);
    s.xml.append("</row>");
}

Writer::~Writer()
{
    if (m_state->deflating)
        deflateEnd(&m_state->z);
}

void Writer::add(const QVariantList &row)
{
    State &s = *m_state;
    // Rows after a failure or after finish are ignored and not counted.
    if (s.failed || !s.deflating)
        return;
    // Counted first: with the header at row 1, the first data row gets r="2".
    ++s.rows;
    s.xml.append("<row r=\"");
    s.xml.append(QByteArray::number(s.rows + 1));
    s.xml.append("\">");
    for (int c = 0; c < row.size(); ++c) {
        const QVariant &v = row[c];
        // Integers pass through double, so a qint64 beyond 2^53 loses precision.
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            s.cell(c, v.toDouble());
            break;
        // Null cells are skipped; every cell carries its own reference, so gaps need no
        // placeholder.
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            break;
        default: {
            const QString text = v.toString();
            if (!text.isEmpty())
                s.cell(c, (text.size() > kMaxCellChars ? text.left(kMaxCellChars) : text).toUtf8(), false);
        }
        }
    }
    s.xml.append("</row>");
    s.flush();
}

int Writer::rows() const
{
    return m_state->rows;
}

std::optional<QByteArray> Writer::finish()
{
    State &s = *m_state;
    // A second call, or a failure that stopped the sheet's stream from starting, leaves nothing to
    // finish.
    if (!s.deflating)
        return std::nullopt;
    s.xml.append("</sheetData></worksheet>");
    s.flush(true);

    QByteArray sheetName;
    // The name goes into an attribute, so it is escaped, including quotes.
    appendEscaped(sheetName, s.sheetName.toUtf8());
    // The sheet is linked through rId1, which workbook.xml.rels maps to worksheets/sheet1.xml.
    s.part("xl/workbook.xml"_ba,
        kXmlHead + "<workbook xmlns=\""_ba + kMainNs + "\" xmlns:r=\""_ba + kRelNs + "\"><sheets><sheet name=\""_ba
            + sheetName + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"_ba);
    s.part("xl/styles.xml"_ba,
        kXmlHead + "<styleSheet xmlns=\""_ba + kMainNs
            + "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
              "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
              "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
              "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
              "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
              "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
              "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
              "</styleSheet>"_ba);
    const QByteArray rel = "<Relationship Id=\"rId"_ba;
    const QByteArray type = "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"_ba;
    const QByteArray relsHead
        = kXmlHead + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"_ba;
    s.part("xl/_rels/workbook.xml.rels"_ba,
        relsHead + rel + "1"_ba + type + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"_ba + rel + "2"_ba + type
            + "styles\" Target=\"styles.xml\"/></Relationships>"_ba);
    s.part("_rels/.rels"_ba,
        relsHead + rel + "1"_ba + type + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"_ba);
    const QByteArray ooxml = "application/vnd.openxmlformats-officedocument.spreadsheetml."_ba;
    s.part("[Content_Types].xml"_ba,
        kXmlHead
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\""_ba
            + ooxml + "sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\""_ba + ooxml
            + "worksheet+xml\"/><Override PartName=\"/xl/styles.xml\" ContentType=\""_ba + ooxml
            + "styles+xml\"/></Types>"_ba);
    // Failure is checked only after all parts, so every stream has been ended before returning.
    if (s.failed)
        return std::nullopt;
    return s.finishZip();
}

} // namespace mercavo::server::xlsx
