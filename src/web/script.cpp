/*
 * Holds the pages' JavaScript as one literal and hands it out as text. Once a page's DOM is ready,
 * the script puts sort buttons into the heads of its files and areas tables, ties a filter box to
 * the first files table, and starts the search if the search form is there. The search loads the
 * areas, then the chunks one after another, each load starting the next, and enables the box after
 * the last. A failed load stops this chain with a message. Tables of results are built later, so
 * they get no sort buttons.
 */
#include "web/assets.h"

namespace rostram {

namespace {

// Search results link to the row of the file on its area's page: the prefix of the area's
// pages (search-areas.js), the page number in two digits or more, and the row's anchor, as
// paging.h names them.
constexpr std::string_view kScript = R"js("use strict";
(function () {
  var FILES_PER_PAGE = 1000, MOST_SHOWN = 200;

  // A cell's key is its data-key where it has one, else the digits of its text (1,234 bytes;
  // 1995-08-06). A column sorts by keys where its head says so or its first cell has a key.
  function keyOf(cell) {
    var key = cell.getAttribute("data-key");
    return Number(key === null ? cell.textContent.replace(/\D/g, "") : key);
  }

  function sortsByKey(table, column, rows) {
    if (table.tHead.rows[0].cells[column].hasAttribute("data-sort")) return true;
    return rows.length > 0 && rows[0].cells[column].hasAttribute("data-key");
  }

  function sortRows(table, column, direction) {
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    var numeric = sortsByKey(table, column, rows);
    var keys = new Map();
    rows.forEach(function (row) {
      var cell = row.cells[column];
      keys.set(row, numeric ? keyOf(cell) : cell.textContent);
    });
    rows.sort(function (a, b) {
      var x = keys.get(a), y = keys.get(b);
      var order = numeric ? x - y : x.localeCompare(y);
      return order * direction || a.sortOrder - b.sortOrder;
    });
    var fragment = document.createDocumentFragment();
    rows.forEach(function (row) { fragment.appendChild(row); });
    body.appendChild(fragment);
  }

  function makeSortable(table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(table.tBodies[0].rows, function (row, i) { row.sortOrder = i; });
    Array.prototype.forEach.call(heads, function (head, column) {
      var button = document.createElement("button");
      button.type = "button";
      button.textContent = head.textContent;
      head.textContent = "";
      head.appendChild(button);
      head.setAttribute("aria-sort", "none");
      button.addEventListener("click", function () {
        var direction = head.getAttribute("aria-sort") === "ascending" ? -1 : 1;
        Array.prototype.forEach.call(heads, function (h) { h.setAttribute("aria-sort", "none"); });
        head.setAttribute("aria-sort", direction > 0 ? "ascending" : "descending");
        sortRows(table, column, direction);
      });
    });
  }

  function wordsOf(text) {
    return text.toLowerCase().split(/\s+/).filter(function (w) { return w.length > 0; });
  }

  function holdsAll(text, words) {
    for (var i = 0; i < words.length; i++) if (text.indexOf(words[i]) < 0) return false;
    return true;
  }

  function makeFilter(box, table) {
    var rows = table.tBodies[0].rows, texts = new Map();
    box.closest(".filter").hidden = false;
    box.addEventListener("input", function () {
      var words = wordsOf(box.value);
      Array.prototype.forEach.call(rows, function (row) {
        if (!texts.has(row)) texts.set(row, row.textContent.toLowerCase());
        row.hidden = !holdsAll(texts.get(row), words);
      });
    });
  }

  // ---- the search ----
  var search = { areas: [], files: [], texts: [] };

  window.rostramSearchAreas = function (areas) { search.areas = areas; };
  window.rostramSearchChunk = function (files) {
    files.forEach(function (f) {
      search.files.push(f);
      search.texts.push((f[2] + " " + f[3]).toLowerCase());
    });
  };

  function loadScript(src, done, failed) {
    var script = document.createElement("script");
    script.src = src;
    script.onload = done;
    script.onerror = failed;
    document.head.appendChild(script);
  }

  function chunkName(n) {
    var digits = String(n);
    while (digits.length < 4) digits = "0" + digits;
    return "search-" + digits + ".js";
  }

  function fileLink(f) {
    var page = String(Math.floor(f[1] / FILES_PER_PAGE) + 1);
    if (page.length < 2) page = "0" + page;
    return search.areas[f[0]][2] + page + ".html#f" + (f[1] + 1);
  }

  function cell(row, text) {
    var td = document.createElement("td");
    td.textContent = text;
    row.appendChild(td);
    return td;
  }

  function linkCell(row, text, href) {
    var td = cell(row, ""), a = document.createElement("a");
    a.href = href;
    a.textContent = text;
    td.appendChild(a);
  }

  // The columns of an area's files with the area first, less the downloads the search data
  // does not hold; the style sheet knows this table by "found".
  function resultTable(found) {
    var table = document.createElement("table"), head = table.createTHead().insertRow();
    table.className = "files by-area found";
    ["Area", "Name", "Size", "Date", "Description"].forEach(function (title) {
      var th = document.createElement("th");
      th.scope = "col";
      th.textContent = title;
      if (title === "Size") th.className = "num";
      head.appendChild(th);
    });
    var body = table.createTBody();
    found.forEach(function (f) {
      var row = body.insertRow(), area = search.areas[f[0]];
      linkCell(row, area[0], area[2] + "01.html");
      linkCell(row, f[2], fileLink(f));
      cell(row, f[4].toLocaleString("en-US"));
      cell(row, f[5]);
      cell(row, f[3]);
    });
    return table;
  }

  function runSearch(box, status, results) {
    var words = wordsOf(box.value), found = [], count = 0;
    if (words.length === 0) {
      results.replaceChildren();
      results.hidden = true;
      status.textContent = search.files.length.toLocaleString("en-US") + " files to search.";
      return;
    }
    for (var i = 0; i < search.texts.length; i++) {
      if (!holdsAll(search.texts[i], words)) continue;
      if (found.length < MOST_SHOWN) found.push(search.files[i]);
      count++;
    }
    status.textContent = count.toLocaleString("en-US") + (count === 1 ? " file found" : " files found") +
        (count > found.length ? ", the first " + found.length + " shown." : ".");
    results.replaceChildren(resultTable(found));
    results.hidden = found.length === 0;
  }

  function startSearch(form) {
    var box = document.getElementById("query"), status = document.getElementById("search-status");
    var results = document.getElementById("results"), chunks = Number(form.getAttribute("data-chunks"));
    form.addEventListener("submit", function (e) { e.preventDefault(); });
    status.textContent = "Loading the catalogue\u2026";
    function failed() { status.textContent = "The search data could not be loaded."; }
    function next(n) {
      if (n > chunks) {
        box.disabled = false;
        box.addEventListener("input", function () { runSearch(box, status, results); });
        runSearch(box, status, results);
        form.setAttribute("data-ready", "true");
        return;
      }
      loadScript(chunkName(n), function () { next(n + 1); }, failed);
    }
    loadScript("search-areas.js", function () { next(1); }, failed);
  }

  document.addEventListener("DOMContentLoaded", function () {
    document.querySelectorAll("table.files, table.areas").forEach(makeSortable);
    document.querySelectorAll(".filter-box").forEach(function (box) {
      var table = document.querySelector("table.files");
      if (table) makeFilter(box, table);
    });
    var form = document.getElementById("search");
    if (form) startSearch(form);
  });
})();
)js";

}  // namespace

// The view points into a literal that lives as long as the program. Parts of the text must change
// together with the C++ code: FILES_PER_PAGE equals kFilesPerPage, chunkName pads to four digits
// as ChunkName does, and search entries are read by position as area, row, name, description,
// bytes and date. For row 2345 of the first area, fileLink computes page 3, pads it to 03 and
// joins it to the prefix, giving area-0001-03.html#f2346. Sorting breaks ties by the order the
// page was written in, in both directions. The text must not contain the literal's closing
// delimiter.
std::string_view ScriptText() {
  return kScript;
}

}  // namespace rostram
