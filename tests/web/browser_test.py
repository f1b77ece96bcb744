#!/usr/bin/python3
"""rostram-export --html in a real browser: headless Chromium driven by Selenium.

Makes the sample BBS and a hostile one with rostram-mkbbs, exports their catalogues and opens
the pages from file://. Checks that no page logs an error or runs a script of the data, that
the filter and the sorting of an area page and the search find what they should, and takes a
screenshot of the index at phone width into the build directory.

usage: browser_test.py ROSTRAM_EXPORT ROSTRAM_MKBBS SOURCE_DIR BUILD_DIR
Exit 0 passed, 1 failed, 77 skipped (no chromium, chromedriver or selenium).
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
WAIT = 180  # seconds: generous, for a machine with every core busy
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

HOSTILE_BBS = """bbs <script>window.pwned='name'</script>
home C:\\SLBBS\\
datapath C:\\SLBBS\\DATA\\
workdir C:\\SLBBS\\
dir EVIL C:\\SLBBS\\FILES\\EVIL\\
  description "><img src=x onerror="window.pwned='area'">
  file SCRIPT.ZIP 1000 1995-01-01 1 <script>window.pwned='script'</script>
  file IMG.ZIP 1000 1995-01-02 2 "><img src=x onerror="window.pwned='img'">
  file ENDS.ZIP 1000 1995-01-03 3 </script><script>window.pwned='ends'</script>
  file ALERT.ZIP 1000 1995-01-04 4 <svg onload=alert(1)> alert
  file LINK.ZIP 1000 1995-01-05 5 javascript:window.pwned='link'
  file QUOTE.ZIP 1000 1995-01-06 6 '"]);window.pwned='quote';//
  file COLOUR.ZIP 1000 1995-01-07 7 \x1b[1;31mRED\x1b[0m pwned colour
"""


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("python3-selenium is not installed (apt-get install python3-selenium)")


class Failures:
    def __init__(self):
        self.count = 0

    def check(self, ok, what):
        if not ok:
            self.count += 1
            print("FAILED: " + what)
        return ok


def run(args, cwd, env=None):
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, errors="replace")
    if done.returncode != 0:
        raise RuntimeError("%s exited %d: %s" % (args, done.returncode, done.stderr))


def make_catalogues(tools, source, scratch):
    """The sample's catalogue and the hostile one's; their DIRs."""
    export, mkbbs = tools
    sample_c, hostile_c = os.path.join(scratch, "sample"), os.path.join(scratch, "hostile")
    run([mkbbs, os.path.join(source, "sample", "sample-bbs.txt"), sample_c], scratch)
    lists = os.path.join(sample_c, "SLBBS", "LISTS")
    env = dict(os.environ, ROSTRAM_DRIVE_C=sample_c, ZIVAV="C:\\SLBBS")
    run([export, "--html", "web", "--since", "1980-01-01"], lists, env)
    description = os.path.join(scratch, "hostile.txt")
    with open(description, "wb") as f:
        f.write(HOSTILE_BBS.encode("latin-1"))
    os.makedirs(hostile_c)
    run([mkbbs, description, hostile_c], scratch)
    home = os.path.join(hostile_c, "SLBBS")
    env = dict(os.environ, ROSTRAM_DRIVE_C=hostile_c)
    title = "</title><script>window.pwned='title'</script>\u2028"
    run([export, "--html", "web", "--since", "1980-01-01", "--title", title], home, env)
    return os.path.join(lists, "web"), os.path.join(home, "web")


def start_browser(scratch):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=390,844",
                     "--user-data-dir=" + os.path.join(scratch, "profile")]:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The browser keeps the real clock: a preloaded fake clock is the programs', not its.
    env = {k: v for k, v in os.environ.items()
           if k != "LD_PRELOAD" and not k.startswith("FAKETIME")}
    service = Service(executable_path=CHROMEDRIVER, env=env)
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(WAIT)
    driver.set_script_timeout(WAIT)
    return driver


def open_page(driver, path):
    driver.get("file://" + path)
    WebDriverWait(driver, WAIT).until(
        lambda d: d.execute_script("return document.readyState") == "complete")
    if os.path.basename(path) == "search.html":
        WebDriverWait(driver, WAIT).until(
            lambda d: d.find_element(By.ID, "search").get_attribute("data-ready") == "true")


def check_quiet(driver, failures, page):
    """No error logged, no alert, no script of the data run."""
    try:
        alert = driver.switch_to.alert
        failures.check(False, "%s: an alert opened: %s" % (page, alert.text))
        alert.dismiss()
    except NoAlertPresentException:
        pass
    for entry in driver.get_log("browser"):
        failures.check(entry["level"] not in ("SEVERE", "WARNING"),
                       "%s: the browser logged %s" % (page, entry))
    pwned = driver.execute_script("return window.pwned === undefined ? null : window.pwned")
    failures.check(pwned is None, "%s: a script of the data ran (%s)" % (page, pwned))


def every_page(driver, failures, web):
    for name in sorted(os.listdir(web)):
        if name.endswith(".html"):
            open_page(driver, os.path.join(web, name))
            check_quiet(driver, failures, os.path.join(os.path.basename(os.path.dirname(web)),
                                                       name))


def shown_names(driver):
    rows = driver.find_elements(By.CSS_SELECTOR, "table.files tbody tr")
    return [r.find_element(By.CSS_SELECTOR, "td:first-child").text for r in rows
            if r.is_displayed()]


def type_into(driver, element, text):
    element.clear()
    element.send_keys(text)


def check_area_page(driver, failures, web):
    open_page(driver, os.path.join(web, "area-0002-01.html"))  # GAMES
    names = shown_names(driver)
    failures.check(len(names) == 7, "GAMES lists its 7 files: %s" % names)
    box = driver.find_element(By.CSS_SELECTOR, ".filter-box")
    failures.check(box.is_displayed(), "the filter box is shown")
    type_into(driver, box, "doom")
    failures.check(shown_names(driver) == ["DOOM19S.ZIP"], "the filter finds DOOM by name")
    type_into(driver, box, "EPISODE one")
    failures.check(shown_names(driver) == ["DOOM19S.ZIP", "JILL1.ZIP", "WOLF3D14.ZIP"],
                   "the filter finds by words of the description: %s" % shown_names(driver))
    box.clear()
    box.send_keys(" ")
    failures.check(len(shown_names(driver)) == 7, "a blank filter shows every file")
    size = driver.find_element(By.XPATH, "//table[@class='files']//th[2]/button")
    size.click()
    by_size = ["SOLITR.ZIP", "KEEN1.ZIP", "SCORCH12.ZIP", "JILL1.ZIP", "WOLF3D14.ZIP",
               "TYRIAN.ZIP", "DOOM19S.ZIP"]
    failures.check(shown_names(driver) == by_size, "sorted by size: %s" % shown_names(driver))
    size.click()
    failures.check(shown_names(driver) == by_size[::-1], "sorted by size, largest first")
    driver.find_element(By.XPATH, "//table[@class='files']//th[3]/button").click()
    failures.check(shown_names(driver)[0] == "SOLITR.ZIP" and
                   shown_names(driver)[-1] == "TYRIAN.ZIP", "sorted by date")
    for column, wanted in [
            (1, ["DOOM19S.ZIP", "JILL1.ZIP", "KEEN1.ZIP", "SCORCH12.ZIP", "SOLITR.ZIP",
                 "TYRIAN.ZIP", "WOLF3D14.ZIP"]),
            (4, ["SOLITR.ZIP", "JILL1.ZIP", "TYRIAN.ZIP", "KEEN1.ZIP", "SCORCH12.ZIP",
                 "WOLF3D14.ZIP", "DOOM19S.ZIP"]),
            (5, ["SOLITR.ZIP", "KEEN1.ZIP", "DOOM19S.ZIP", "JILL1.ZIP", "SCORCH12.ZIP",
                 "TYRIAN.ZIP", "WOLF3D14.ZIP"])]:
        driver.find_element(By.XPATH, "//table[@class='files']//th[%d]/button" % column).click()
        failures.check(shown_names(driver) == wanted,
                       "sorted by column %d: %s" % (column, shown_names(driver)))
    check_quiet(driver, failures, "GAMES after filter and sort")


def search_for(driver, text):
    type_into(driver, driver.find_element(By.ID, "query"), text)
    rows = driver.find_elements(By.CSS_SELECTOR, "#results tbody tr")
    return [r.find_element(By.CSS_SELECTOR, "td:nth-child(2)").text for r in rows]


def check_search(driver, failures, sample, hostile):
    open_page(driver, os.path.join(sample, "search.html"))
    failures.check(search_for(driver, "keen1") == ["KEEN1.ZIP"], "the search finds a name")
    failures.check(search_for(driver, "Marooned") == ["KEEN1.ZIP"],
                   "the search finds a word of the description")
    found = search_for(driver, "episode one")
    failures.check(sorted(found) == ["DOOM19S.ZIP", "JILL1.ZIP", "WOLF3D14.ZIP"],
                   "the search finds every word: %s" % found)
    failures.check(search_for(driver, "nosuchfile") == [], "the search finds nothing to find")
    search_for(driver, "keen1")
    link = driver.find_element(By.CSS_SELECTOR, "#results td:nth-child(2) a")
    failures.check(link.get_attribute("href").endswith("/area-0002-01.html#f3"),
                   "a result links to its row: %s" % link.get_attribute("href"))
    check_quiet(driver, failures, "sample search")
    open_page(driver, os.path.join(hostile, "search.html"))
    found = search_for(driver, "pwned")
    failures.check(len(found) == 6, "the hostile texts are found as text: %s" % found)
    texts = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#results td:last-child")]
    failures.check("<script>window.pwned='script'</script>" in texts,
                   "a description shows as its characters: %s" % texts)
    check_quiet(driver, failures, "hostile search")


# The pages whose screenshots are kept: at a phone's width each must fit it.
SHOTS = [
    ("index.html", 390, 844, "web-index-phone.png", "the index"),
    ("area-0002-01.html", 390, 844, "web-area-phone.png", "an area page"),
    ("area-0002-01.html", 1280, 900, "web-area-desktop.png", None),
]


def screenshot(driver, failures, sample, build):
    for page, width, height, name, fits in SHOTS:
        driver.set_window_size(width, height)
        open_page(driver, os.path.join(sample, page))
        if fits:
            wide = driver.execute_script("return document.documentElement.scrollWidth")
            failures.check(wide <= width, "%s fits a phone's width (%d px wide)" % (fits, wide))
        path = os.path.join(build, name)
        failures.check(driver.save_screenshot(path), "the screenshot is saved")
        print("screenshot of %s at %dx%d: %s" % (page, width, height, path))


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 1
    export, mkbbs, source, build = [os.path.abspath(a) for a in sys.argv[1:]]
    for program, package in [(CHROMIUM, "chromium"), (CHROMEDRIVER, "chromium-driver")]:
        if not os.access(program, os.X_OK):
            skip("%s is missing (apt-get install %s)" % (program, package))
    failures = Failures()
    scratch = tempfile.mkdtemp(prefix="rostram-browser-")
    driver = None
    try:
        sample, hostile = make_catalogues((export, mkbbs), source, scratch)
        driver = start_browser(scratch)
        every_page(driver, failures, sample)
        every_page(driver, failures, hostile)
        check_area_page(driver, failures, sample)  # at a phone's width, the files as cards
        driver.set_window_size(1280, 900)
        check_area_page(driver, failures, sample)  # as a table
        check_search(driver, failures, sample, hostile)
        screenshot(driver, failures, sample, build)
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d failed checks" % failures.count if failures.count else "passed")
    return 1 if failures.count else 0


if __name__ == "__main__":
    sys.exit(main())
