/*
 * Holds the pages' style sheet as one literal and hands it out as text. Colours are set as custom
 * properties at the top and used by the rules after them; general layout comes first, then tables
 * and controls, then the narrow screen, then the colours of descriptions. Up to 40rem wide, the
 * tables are laid out as cards. Those rules have to stay below the general ones, because many have
 * the same specificity and win only by coming later.
 */
#include "web/assets.h"

namespace rostram {

namespace {

// The cells of the files' tables carry no class, to keep a million rows small: the columns are
// told apart by their place, name, size, date, downloads and description, after the file's area
// on a table "by-area", and without the downloads on the search's, "found".
//
// The colours of a DOS screen for the colour sequences of descriptions: f0 to f15 are the
// foregrounds (8 and up bright), b0 to b7 the backgrounds.
constexpr std::string_view kStyleSheet = R"css(:root {
  --ground: #0f1420; --panel: #161d2d; --line: #2a3550; --text: #dfe5f0; --dim: #9aa6bd;
  --accent: #ffd36b; --link: #7cc4ff;
}
* { box-sizing: border-box; }
[hidden] { display: none !important; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0; background: var(--ground); color: var(--text);
  font: 16px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif;
}
a { color: var(--link); }
a:hover, a:focus { color: var(--accent); }
header.site, main, footer.site { max-width: 72rem; margin: 0 auto; padding: 0 1rem; }
header.site {
  display: flex; flex-wrap: wrap; align-items: baseline; justify-content: space-between;
  gap: .25rem 1rem; padding-top: .75rem; padding-bottom: .75rem;
  border-bottom: 1px solid var(--line);
}
.site-name { margin: 0; font-weight: 700; font-size: 1.05rem; }
.site-name a { color: var(--accent); text-decoration: none; }
header.site nav { display: flex; gap: 1rem; }
header.site nav a { text-decoration: none; }
header.site nav a.current { color: var(--text); border-bottom: 2px solid var(--accent); }
h1 { font-size: 1.6rem; line-height: 1.25; margin: 1rem 0 .5rem; overflow-wrap: anywhere; }
h2 { font-size: 1.2rem; margin: 1.5rem 0 .5rem; }
.page-no { color: var(--dim); font-size: 1rem; font-weight: 400; white-space: nowrap; }
.made, .counts, .area-desc { color: var(--dim); margin: .25rem 0; }
.totals { display: flex; flex-wrap: wrap; gap: .5rem; list-style: none; padding: 0; margin: 1rem 0; }
.totals li {
  flex: 1 1 6rem; background: var(--panel); border: 1px solid var(--line); border-radius: .5rem;
  padding: .5rem .75rem; font-weight: 600; text-align: center;
}
.chart { margin: 0; background: var(--panel); border: 1px solid var(--line); border-radius: .5rem;
  padding: .75rem; }
.chart svg { display: block; width: 100%; height: auto; }
.chart .bar { fill: var(--accent); }
.chart .bar:hover { fill: var(--link); }
.chart .label { fill: var(--dim); font-size: 13px; }
.chart .axis { stroke: var(--line); stroke-width: 1; }
.chart figcaption { color: var(--dim); font-size: .9rem; margin-top: .25rem; }
.table { overflow-x: auto; margin: .5rem 0 1rem; border: 1px solid var(--line); border-radius: .5rem; }
table { border-collapse: collapse; width: 100%; font-size: .95rem; }
th, td { padding: .4rem .6rem; text-align: left; vertical-align: top; border-bottom: 1px solid var(--line); }
thead th { background: var(--panel); position: sticky; top: 0; white-space: nowrap; }
tbody tr:nth-child(even) { background: rgba(255, 255, 255, .03); }
tbody tr:target { background: rgba(255, 211, 107, .18); }
.num { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
.areas td.area, .areas td.date { white-space: nowrap; }
.areas td.area a { font-weight: 600; }
.areas .about { display: block; color: var(--dim); font-size: .875rem; }
.files td { white-space: nowrap; }
.files:not(.by-area) td:first-child, .by-area td:nth-child(2) {
  font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace;
}
.files:not(.by-area) td:nth-child(2), .files:not(.by-area) td:nth-child(4),
.by-area td:nth-child(3), .by-area:not(.found) td:nth-child(5) {
  text-align: right; font-variant-numeric: tabular-nums;
}
.files td:last-child { white-space: normal; min-width: 14rem; overflow-wrap: anywhere; }
th button {
  font: inherit; font-weight: 700; color: inherit; background: none; border: 0; padding: 0;
  cursor: pointer;
}
th button::after { content: " \2195"; color: var(--dim); }
th[aria-sort="ascending"] button::after { content: " \2191"; color: var(--accent); }
th[aria-sort="descending"] button::after { content: " \2193"; color: var(--accent); }
.filter, .search p { margin: .75rem 0; }
input[type="search"] {
  font: inherit; width: 100%; max-width: 30rem; display: block; margin-top: .25rem;
  padding: .5rem .75rem; color: var(--text); background: var(--panel);
  border: 1px solid var(--line); border-radius: .5rem;
}
input[type="search"]:focus { outline: 2px solid var(--accent); }
.pages { display: flex; flex-wrap: wrap; gap: .25rem .5rem; margin: .75rem 0; }
.pages a, .pages span { padding: .1rem .4rem; }
.pages .current { background: var(--accent); color: var(--ground); border-radius: .25rem; }
footer.site { color: var(--dim); font-size: .85rem; padding-top: 1rem; padding-bottom: 2rem;
  border-top: 1px solid var(--line); margin-top: 2rem; }
@media (max-width: 40rem) {
  body { font-size: 15px; }
  h1 { font-size: 1.35rem; }
  th, td { padding: .35rem .45rem; }
  /* The areas as cards: the name and description, then their counts in a line. */
  .areas thead { display: none; }
  .areas, .areas tbody, .areas td { display: block; }
  .areas tr { display: grid; grid-template-columns: auto auto 1fr; gap: 0 .9rem;
    padding: .5rem .6rem; border-bottom: 1px solid var(--line); }
  .areas td { padding: 0; border: 0; text-align: left; }
  .areas td.area { grid-column: 1 / -1; margin-bottom: .15rem; }
  .areas td[data-label] { color: var(--dim); font-size: .85rem; }
  .areas td.num::after { content: " " attr(data-label); }
  .areas td.date::before { content: attr(data-label) " "; }
  /* The files as cards: the name, a line of size, date and downloads, the description. */
  table.files, .files thead, .files tbody, .files td { display: block; }
  .files thead tr { display: flex; flex-wrap: wrap; gap: .25rem 1rem; padding: .4rem .6rem;
    background: var(--panel); border-bottom: 1px solid var(--line); }
  .files thead th { display: block; padding: 0; border: 0; font-size: .85rem; }
  .files tbody tr { display: flex; flex-wrap: wrap; gap: 0 .9rem; padding: .5rem .6rem;
    border-bottom: 1px solid var(--line); }
  .files td { padding: 0; border: 0; text-align: left; color: var(--dim); font-size: .85rem; }
  .files:not(.by-area) td:first-child, .by-area td:nth-child(-n+2), .files td:last-child {
    flex: 1 1 100%; color: inherit; font-size: inherit; }
  .files:not(.by-area) td:first-child, .by-area td:nth-child(2) { font-weight: 600; }
  .files:not(.by-area) td:nth-child(2), .files:not(.by-area) td:nth-child(4),
  .by-area td:nth-child(3), .by-area:not(.found) td:nth-child(5) { text-align: left; }
  .files:not(.by-area) td:nth-child(2)::after, .by-area td:nth-child(3)::after {
    content: " bytes"; }
  .files:not(.by-area) td:nth-child(4)::after, .by-area:not(.found) td:nth-child(5)::after {
    content: " downloads"; }
  .files td:last-child { min-width: 0; margin-top: .15rem; }
}
.f0 { color: #000; } .f1 { color: #a00; } .f2 { color: #0a0; } .f3 { color: #a50; }
.f4 { color: #00a; } .f5 { color: #a0a; } .f6 { color: #0aa; } .f7 { color: #aaa; }
.f8 { color: #555; } .f9 { color: #f55; } .f10 { color: #5f5; } .f11 { color: #ff5; }
.f12 { color: #55f; } .f13 { color: #f5f; } .f14 { color: #5ff; } .f15 { color: #fff; }
.b0 { background: #000; } .b1 { background: #a00; } .b2 { background: #0a0; }
.b3 { background: #a50; } .b4 { background: #00a; } .b5 { background: #a0a; }
.b6 { background: #0aa; } .b7 { background: #aaa; }
)css";

}  // namespace

// The view points into a literal that lives as long as the program. Adding or moving a column
// means renumbering the nth-child rules in both the wide and the narrow part: downloads are cell 4
// in a plain files table and cell 5 in one by area, while cell 5 of the search's results is the
// description, hence :not(.found). The rule for [hidden] needs its !important, since the narrow
// layout sets rows to display: flex, which would bring back rows the filter has hidden. The sort
// arrows follow the aria-sort attribute that the script sets on the heads.
std::string_view StyleSheetText() {
  return kStyleSheet;
}

}  // namespace rostram
