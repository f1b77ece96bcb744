#!/usr/bin/python3
"""The search page of a web catalogue made by rostram-export --html, in headless Chromium.

usage: search_page.py DIR ROUNDS
Opens DIR/search.html from file://, waits until its data is loaded, then, ROUNDS times, types
the name of a file from the last chunk of the data (the one a linear search meets last) and
measures from the first key until that file stands in the results. Prints: the seconds the data
took to load, the median and the largest time from typing to the result, and the file's name.
"""

import os
import re
import statistics
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 600


def last_name(web):
    chunks = sorted(n for n in os.listdir(web) if re.fullmatch(r"search-\d+\.js", n))
    with open(os.path.join(web, chunks[-1]), encoding="utf-8") as f:
        return re.findall(r'^,?\[\d+,\d+,"([^"]*)"', f.read(), re.M)[-1]


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1280,900"]:
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"),
                              options=options)
    driver.set_page_load_timeout(WAIT)
    return driver


def shows(driver, name):
    return driver.execute_script(
        "if (document.getElementById('results').hidden) return false;"
        "var c = document.querySelectorAll('#results tbody td:nth-child(2)');"
        "for (var i = 0; i < c.length; i++) if (c[i].textContent === arguments[0]) return true;"
        "return false;", name)


def main():
    web, rounds = sys.argv[1], int(sys.argv[2])
    name = last_name(web)
    driver = browser()
    try:
        start = time.perf_counter()
        driver.get("file://" + os.path.abspath(os.path.join(web, "search.html")))
        WebDriverWait(driver, WAIT, poll_frequency=0.01).until(
            lambda d: d.find_element(By.ID, "search").get_attribute("data-ready") == "true")
        loaded = time.perf_counter() - start
        box = driver.find_element(By.ID, "query")
        times = []
        for _ in range(rounds):
            # clear() sends no input event: the keys a caller would press.
            box.send_keys(Keys.CONTROL, "a")
            box.send_keys(Keys.BACKSPACE)
            WebDriverWait(driver, WAIT).until(lambda d: not shows(d, name))
            start = time.perf_counter()
            box.send_keys(name)
            WebDriverWait(driver, WAIT, poll_frequency=0.005).until(lambda d: shows(d, name))
            times.append(time.perf_counter() - start)
        print("%.3f %.3f %.3f %s" % (loaded, statistics.median(times), max(times), name))
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
