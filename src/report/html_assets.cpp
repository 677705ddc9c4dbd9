#include "report/html_assets.h"

// The page's only style sheet and script. The Content-Security-Policy of the page
// allows exactly these two by their SHA-256 hashes, so nothing else on the page can
// style or run anything even if it got there; after any change of either text, put its
// new hash (base64 of the SHA-256 of the bytes between the tags) into kPagePolicy, and
// that of kPageStyle followed by kVariantStyle into kVariantPagePolicy: the browser test
// fails on the refused text and its console message names the hash.
constexpr std::string_view kPageStyle =
    "body{font:14px/1.4 system-ui,sans-serif;margin:0 auto;max-width:1200px;padding:0 16px 40px;"
    "color:#222;background:#fcfbf8}"
    "h1{font-size:22px;margin:18px 0 6px}h2{font-size:18px;margin:28px 0 8px;"
    "border-bottom:2px solid #ddd5c5}h3{font-size:15px;margin:22px 0 6px;overflow-wrap:anywhere}"
    "code,.path{font-family:ui-monospace,monospace;overflow-wrap:anywhere}"
    "dl.run{display:grid;grid-template-columns:max-content 1fr;gap:2px 12px;margin:8px 0}"
    "dl.run dt{color:#666}dl.run dd{margin:0}"
    "table{border-collapse:collapse}td,th{padding:2px 8px;text-align:left;vertical-align:top}"
    "th{font-weight:600}tbody tr:nth-child(even){background:#f3efe6}"
    ".num{text-align:right;font-variant-numeric:tabular-nums}"
    "svg.bar{width:240px;height:10px;display:block;margin-top:4px}"
    ".u{fill:#5b9e57}.d{fill:#e0913a}.i{fill:#c9463d}.s{fill:#a9a49a}"
    ".key{display:inline-flex;align-items:center;gap:4px;margin-right:14px}"
    ".key svg{width:18px;height:18px}"
    ".f{fill:#efe5cf}.w{fill:#76685a}.f,.w{shape-rendering:crispEdges}.t{fill:#d8453c}"
    ".b{fill:#e2a84b;stroke:#7d5518;stroke-width:.07}.B{fill:#68b062;stroke:#2e6a2b;"
    "stroke-width:.07}.m{fill:#3270d0;stroke:#133f82;stroke-width:.07}"
    ".M{fill:#3270d0;stroke:#d8453c;stroke-width:.14}.x{fill:none;stroke:#c8102e;"
    "stroke-width:.12}.probs{color:#a3271f;display:block}"
    "figure{margin:0}figure.lvl{display:flex;flex-direction:column;align-items:center;"
    "width:200px}figure.lvl figcaption{font-size:12px;text-align:center;word-break:break-word;"
    "margin-top:4px}.ln{white-space:nowrap}svg.lv{display:block;max-width:100%;height:auto}"
    "figure.lvl .pad{width:200px;height:200px;display:flex;align-items:center;"
    "justify-content:center}div.lv{width:100%;height:100%}"
    "div.lv.note{box-sizing:border-box;border:1px dashed #b9ae99;color:#6a5f4d;padding:10px;"
    "font-size:12px;display:flex;align-items:center;justify-content:center;text-align:center}"
    ".row{display:flex;flex-wrap:wrap;gap:14px 20px;align-items:flex-start;padding:12px 0;"
    "border-top:1px solid #e6dfd0}.match{display:flex;flex-direction:column;"
    "align-items:center}.mk{margin:0 0 6px;font-size:13px;max-width:200px;text-align:center;"
    "color:#7a3e00}.mk code{color:#555}"
    "details.canon{flex-basis:100%}details.canon summary{cursor:pointer;color:#555;"
    "font-size:13px}details.canon .forms{display:flex;flex-wrap:wrap;gap:14px 20px;"
    "margin-top:8px}"
    ".grid{display:flex;flex-wrap:wrap;gap:10px}.grid figure.lvl{width:110px}"
    ".grid figure.lvl .pad{width:110px;height:110px}q{color:#444}.prob{color:#a3271f}"
    ".note-text{color:#6a5f4d;font-style:italic}"
    "button{font:inherit;margin:10px 0;padding:4px 12px}"
    "details.files summary{cursor:pointer;margin:8px 0 4px;color:#555}"
    ".dups td:nth-child(1),.dups td:nth-child(5){text-align:right}"
    ".dups td:nth-child(7){font-family:ui-monospace,monospace;overflow-wrap:anywhere}"
    "section.file,.row.group{content-visibility:auto;contain-intrinsic-size:auto 600px}";

constexpr std::string_view kPageScript =
    "(function(){var b=document.getElementById('canon-all');if(!b)return;"
    "b.addEventListener('click',function(){"
    "var open=b.getAttribute('aria-pressed')!=='true';"
    "var all=document.querySelectorAll('details.canon');"
    "for(var i=0;i<all.length;i++)all[i].open=open;"
    "b.setAttribute('aria-pressed',open?'true':'false');"
    "b.textContent=open?'Hide all canonical forms':'Show all canonical forms';});})();";

constexpr std::string_view kPagePolicy =
    "default-src 'none'; "
    "style-src 'sha256-kF73Rm22LKfm8DueS5fQTQTsVnWm7QWQ8fhMRszQkyQ='; "
    "script-src 'sha256-yjPpLsszLBnMM28Y2PPFHBMZyD1XC9puJSmw+057ueI='; "
    "img-src 'none'; base-uri 'none'; form-action 'none'";

// The Variants section: pairs side by side, the changed squares outlined in a colour no
// other mark uses, the differences as the pair's caption.
constexpr std::string_view kVariantStyle =
    ".v{fill:none;stroke:#8e24aa;stroke-width:.14}table.vcounts{margin-top:6px}"
    "figure.pair{margin:0;padding:12px 0;border-top:1px solid #e6dfd0;"
    "content-visibility:auto;contain-intrinsic-size:auto 340px}"
    "figure.pair .sides{display:flex;flex-wrap:wrap;gap:14px 20px}"
    "figcaption.labels{font-size:13px;color:#4a2168;margin-top:6px}"
    ".vd{font-family:ui-monospace,monospace;margin-right:4px}.bound ul{margin:4px 0}";

constexpr std::string_view kVariantPagePolicy =
    "default-src 'none'; "
    "style-src 'sha256-3COySWXkq4sGsrVQ2/+ulf+ptQYB6Tvs3JTmo8peflY='; "
    "script-src 'sha256-yjPpLsszLBnMM28Y2PPFHBMZyD1XC9puJSmw+057ueI='; "
    "img-src 'none'; base-uri 'none'; form-action 'none'";
