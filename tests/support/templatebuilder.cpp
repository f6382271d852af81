/*
 * Builds the parts of a template-based document as XML strings, and templateDocx combines them
 * into a DocxBuilder. templateDocx always passes the default arguments to templateStylesXml, and
 * the theme takes no input, so documents for different n have identical styles and theme parts and
 * differ only in the body. A styles part with a different strong or comment is available to tests
 * that need one that differs.
 */
#include "tests/support/templatebuilder.h"

namespace testsupport {

std::string templateStylesXml(const std::string& strong, const std::string& comment) {
    std::string xml =
        "<w:docDefaults><w:rPrDefault><w:rPr><w:color w:val=\"1F3864\"/></w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:jc w:val=\"left\"/></w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
        "w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading\"><w:basedOn w:val=\"Base\"/>"
        "<w:rPr><w:u w:val=\"single\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr>" +
        strong +
        "</w:rPr></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:tblPr><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"4\" w:color=\"FF0000\"/><w:bottom w:val=\"double\" w:sz=\"4\"/>"
        "<w:insideH w:val=\"dashed\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"12\"/>"
        "</w:tblBorders><w:shd w:val=\"clear\" w:fill=\"DDEEFF\"/></w:tblPr></w:style>";
    // Forty italic paragraph styles based on Normal. Of these, the body refers only to Filler3.
    for (int i = 0; i < 40; ++i)
        xml += "<w:style w:type=\"paragraph\" w:styleId=\"Filler" + std::to_string(i) +
               "\"><w:basedOn w:val=\"Normal\"/><w:rPr><w:i/></w:rPr></w:style>";
    // The comment changes only the bytes of the part, not any style it defines.
    if (!comment.empty())
        xml += "<!--" + comment + "-->";
    return xml;
}

std::string templateThemeXml() {
    std::string xml =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"T\">";
    // Sixty font entries, S0 with "Face 0" through S59 with "Face 59".
    for (int i = 0; i < 60; ++i)
        xml += "<a:font script=\"S" + std::to_string(i) + "\" typeface=\"Face " + std::to_string(i) + "\"/>";
    return xml + "</a:theme>";
}

// For n = 7 the body holds "Report 7", a heading cell "Item 7" and a Strong cell "700", made of
// n's digits followed by two zeros. In row three the first cell continues the vertical merge begun
// in row two and holds only an empty paragraph.
std::string templateBodyXml(int n) {
    const std::string k = std::to_string(n);
    return paragraphXml("Report " + k) +
           "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr>"
           "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
           "<w:tr><w:tc><w:p><w:pPr><w:pStyle w:val=\"Heading\"/></w:pPr><w:r><w:t>Item " +
           k +
           "</w:t></w:r></w:p></w:tc>"
           "<w:tc><w:p><w:r><w:rPr><w:rStyle w:val=\"Strong\"/></w:rPr><w:t>" +
           k +
           "00</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" +
           paragraphXml("merged " + k) +
           "</w:tc>"
           "<w:tc><w:p><w:pPr><w:pStyle "
           "w:val=\"Filler3\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc>" +
           paragraphXml("last") +
           "</w:tc></w:tr>"
           "</w:tbl>";
}

DocxBuilder templateDocx(int n) {
    DocxBuilder b;
    b.styles(templateStylesXml()).part("word/theme/theme1.xml", templateThemeXml()).body(templateBodyXml(n));
    return b;
}

} // namespace testsupport
