// The AcroForm of a PDF, read with libqpdf (C++17: see acroform.h).
//
// The fields are walked from the AcroForm's /Fields down their /Kids, in the file's order, so
// that columns come in the order the form's author made them. A kid with a partial name (/T) is
// a field of its own, a kid without one a widget of its parent: a field shown on several pages is
// one field. Every dictionary is visited once (a kid that names its parent as its kid ends the
// walk there), and the walk is bounded in fields, dictionaries and depth.

#include "office/document/pdf/acroform.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>

namespace tabvance::office::detail::pdf {

namespace {

constexpr long long kMaxScriptBytes = 65536; // a format script kept as a stream, packed

// Field flags (PDF 32000-1, 12.7.4).
constexpr int kRadio = 1 << 15;
constexpr int kPushButton = 1 << 16;
constexpr int kCombo = 1 << 17;

std::string textOf(QPDFObjectHandle o) { return o.isString() ? o.getUTF8Value() : std::string(); }

// A name without its slash ("/Yes" -> "Yes").
std::string nameOf(QPDFObjectHandle o) {
    if (!o.isName())
        return {};
    std::string s = o.getName();
    if (!s.empty() && s.front() == '/')
        s.erase(0, 1);
    return s;
}

std::string firstLine(std::string s) {
    const std::size_t end = s.find('\n');
    if (end != std::string::npos)
        s.resize(end);
    return s;
}

// The script that formats the field's value for display (/AA /F), bounded.
std::string formatScript(QPDFObjectHandle field) {
    QPDFObjectHandle aa = field.getKey("/AA");
    if (!aa.isDictionary())
        return {};
    QPDFObjectHandle f = aa.getKey("/F");
    if (!f.isDictionary())
        return {};
    QPDFObjectHandle js = f.getKey("/JS");
    if (js.isString())
        return js.getStringValue();
    if (js.isStream()) {
        QPDFObjectHandle length = js.getDict().getKey("/Length");
        if (!length.isInteger() || length.getIntValue() < 0 || length.getIntValue() > kMaxScriptBytes)
            return {};
        std::shared_ptr<Buffer> data = js.getStreamData(qpdf_dl_generalized);
        // A packed script unpacks to a few times its size; past that it is not a format call.
        if (!data || data->getSize() > static_cast<std::size_t>(kMaxScriptBytes) * 16)
            return {};
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    return {};
}

// The on-state names (every appearance besides /Off) of a widget, without their slash.
void collectOnStates(QPDFObjectHandle widget, std::vector<std::string>& states) {
    QPDFObjectHandle ap = widget.getKey("/AP");
    if (!ap.isDictionary())
        return;
    QPDFObjectHandle normal = ap.getKey("/N");
    if (!normal.isDictionary())
        return;
    for (const std::string& key : normal.getKeys()) {
        if (states.size() >= 64)
            break;
        if (key != "/Off")
            states.push_back(key.substr(key.empty() ? 0 : 1));
    }
}

struct Walk {
    AcroForm form;
    std::set<QPDFObjGen> seen;
    std::size_t nodes = 0;

    void stop(const std::string& why) {
        if (form.cut.empty())
            form.cut = why;
    }
};

// One terminal field and its widgets (the field itself, or its kids without names).
void addField(Walk& walk, QPDFObjectHandle node, std::vector<QPDFObjectHandle> widgets,
              const std::string& fullName) {
    QPDFFormFieldObjectHelper helper(node);
    const std::string type = helper.getInheritableFieldValueAsName("/FT");
    QPDFObjectHandle flagsObject = helper.getInheritableFieldValue("/Ff");
    const int flags = flagsObject.isInteger() ? flagsObject.getIntValueAsInt() : 0;
    QPDFObjectHandle v = helper.getInheritableFieldValue("/V");
    AcroField f;
    f.name = fullName;
    f.hasValue = !v.isNull();
    if (type == "/Tx") {
        f.type = AcroField::Type::Text;
        if (v.isString())
            f.values.push_back(textOf(v));
        f.formatScript = formatScript(node);
    } else if (type == "/Btn") {
        if (flags & kPushButton)
            return; // holds no value
        f.type = (flags & kRadio) ? AcroField::Type::Radio : AcroField::Type::CheckBox;
        if (v.isName())
            f.values.push_back(nameOf(v));
        for (QPDFObjectHandle w : widgets) {
            collectOnStates(w, f.states);
            QPDFObjectHandle as = w.getKey("/AS");
            if (f.shownState.empty() && as.isName() && nameOf(as) != "Off")
                f.shownState = nameOf(as);
        }
        QPDFObjectHandle opt = helper.getInheritableFieldValue("/Opt");
        if (f.type == AcroField::Type::Radio && opt.isArray()) {
            const int n = std::min(opt.getArrayNItems(), static_cast<int>(kMaxChoices));
            for (int i = 0; i < n; ++i)
                f.options.push_back(textOf(opt.getArrayItem(i)));
        }
    } else if (type == "/Ch") {
        f.type = (flags & kCombo) ? AcroField::Type::ComboBox : AcroField::Type::ListBox;
        if (v.isString()) {
            f.values.push_back(textOf(v));
        } else if (v.isArray()) {
            const int n = std::min(v.getArrayNItems(), static_cast<int>(kMaxChoices));
            for (int i = 0; i < n; ++i)
                if (QPDFObjectHandle item = v.getArrayItem(i); item.isString())
                    f.values.push_back(textOf(item));
        }
    } else {
        return; // a signature, or no field type: no value a list holds
    }
    if (walk.form.fields.size() >= kMaxFields) {
        walk.stop("the form has more than " + std::to_string(kMaxFields) + " fields; the rest are left out");
        return;
    }
    walk.form.fields.push_back(std::move(f));
}

// Marks a dictionary as visited; false when it was met before (a loop, or a kid listed twice).
bool firstVisit(Walk& walk, QPDFObjectHandle node) {
    if (++walk.nodes > kMaxNodes) {
        walk.stop("the form has more than " + std::to_string(kMaxNodes) + " field dictionaries");
        return false;
    }
    if (!node.isIndirect())
        return true; // a direct object is met once: nothing can refer to it again
    return walk.seen.insert(node.getObjGen()).second;
}

void walkField(Walk& walk, QPDFObjectHandle node, const std::string& parentName, int depth) {
    if (!node.isDictionary() || !walk.form.cut.empty() || !firstVisit(walk, node))
        return;
    std::string fullName = parentName;
    if (QPDFObjectHandle t = node.getKey("/T"); t.isString()) {
        const std::string partial = textOf(t);
        fullName = parentName.empty() ? partial : parentName + "." + partial;
        if (fullName.size() > kMaxNameBytes)
            fullName.resize(kMaxNameBytes); // a character cut short is made good with the text
    }
    // Kids with a partial name are fields; those without are this field's widgets.
    std::vector<QPDFObjectHandle> widgets, fields;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) {
        const int n = kids.getArrayNItems();
        for (int i = 0; i < n && walk.form.cut.empty(); ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (!kid.isDictionary())
                continue;
            if (kid.hasKey("/T")) {
                if (!kid.isIndirect() || !walk.seen.count(kid.getObjGen())) // not a way back up
                    fields.push_back(kid);
            } else if (firstVisit(walk, kid)) {
                widgets.push_back(kid);
            }
        }
    }
    if (fields.empty()) {
        if (widgets.empty())
            widgets.push_back(node); // the field is its own widget
        addField(walk, node, widgets, fullName);
        return;
    }
    if (depth >= kMaxFieldDepth) {
        walk.stop("its field names are nested more than " + std::to_string(kMaxFieldDepth) + " levels deep");
        return;
    }
    for (QPDFObjectHandle kid : fields)
        walkField(walk, kid, fullName, depth + 1);
}

AcroForm damaged(const std::string& problem) {
    AcroForm form;
    form.status = AcroForm::Status::Damaged;
    form.problem = firstLine(problem);
    return form;
}

} // namespace

AcroForm readAcroForm(std::string_view bytes, const std::string& name) {
    Walk walk;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processMemoryFile(name.c_str(), bytes.data(), bytes.size());
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password) {
            AcroForm form;
            form.status = AcroForm::Status::NeedsPassword;
            return form;
        }
        return damaged(e.getMessageDetail());
    } catch (const std::exception& e) {
        return damaged(e.what());
    }
    try {
        QPDFObjectHandle acroForm = pdf.getRoot().getKey("/AcroForm");
        QPDFObjectHandle fields =
            acroForm.isDictionary() ? acroForm.getKey("/Fields") : QPDFObjectHandle::newNull();
        const bool anyField = fields.isArray() && fields.getArrayNItems() > 0;
        if (!anyField && acroForm.isDictionary() && acroForm.hasKey("/XFA")) {
            AcroForm form;
            form.status = AcroForm::Status::XfaOnly;
            return form;
        }
        if (anyField) {
            const int n = fields.getArrayNItems();
            for (int i = 0; i < n && walk.form.cut.empty(); ++i)
                walkField(walk, fields.getArrayItem(i), {}, 1);
        }
    } catch (const QPDFExc& e) {
        return damaged(e.getMessageDetail());
    } catch (const std::exception& e) {
        return damaged(e.what());
    }
    if (pdf.anyWarnings()) {
        const std::vector<QPDFExc> warnings = pdf.getWarnings();
        walk.form.repaired = warnings.empty() ? std::string("the file was repaired")
                                              : firstLine(warnings.front().getMessageDetail());
    }
    return std::move(walk.form);
}

} // namespace tabvance::office::detail::pdf
